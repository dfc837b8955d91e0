"""The data logger: reading blocks with their values, times and statistics,
and setting blocks up, against the virtual instrument."""

import datetime
import unittest

import ohmsentrix as o
from simcase import SimulatorCase


class Reading(SimulatorCase):
    # --fill-logger: blocks 0..3 hold 500, 123, 45 and 7 values, 1.5 s apart
    options = ("--fill-logger", "--noise", "0")

    def test_counts(self):
        self.assertEqual([self.meter.logger[b].count for b in range(5)], [500, 123, 45, 7, 0])

    def test_values_with_their_time(self):
        values = self.meter.logger[3].read()
        self.assertEqual([v.index for v in values], list(range(1, 8)))
        for v in values:
            self.assertEqual(v.ohm, o.parse_value_text(v.text))
            self.assertTrue(v.text.endswith("OHM"), v.text)
        steps = {b.time - a.time for a, b in zip(values, values[1:])}
        self.assertEqual(steps, {datetime.timedelta(seconds=1.5)})

    def test_a_part_of_a_block(self):
        block = self.meter.logger[1]
        part = block.read(first=120, count=4)
        self.assertEqual([v.index for v in part], [120, 121, 122, 123])
        self.assertEqual(part[0], block.value(120))

    def test_statistics_agree_with_the_values(self):
        block = self.meter.logger[3]
        ohms = [v.ohm for v in block.read()]
        stats = block.statistics()
        self.assertAlmostEqual(stats.minimum, min(ohms), places=3)
        self.assertAlmostEqual(stats.maximum, max(ohms), places=3)
        self.assertAlmostEqual(stats.mean, sum(ohms) / len(ohms), places=3)
        self.assertEqual(stats.texts[0], "%.4fOHM" % min(ohms))

        empty = self.meter.logger[10].statistics()
        self.assertEqual(empty[:4], (None, None, None, None))

    def test_a_value_beyond_the_stored_ones(self):
        with self.assertRaises(o.NoValue) as caught:
            self.meter.logger[3].value(8)
        self.assertEqual(caught.exception.name, "QV4710_NO_REPLY")

    def test_blocks_are_numbered_0_to_31(self):
        logger = self.meter.logger
        self.assertEqual(len(logger), 32)
        self.assertEqual(logger[-1].number, 31)
        self.assertEqual([b.number for b in logger][:3], [0, 1, 2])
        for bad in (32, -33):
            with self.assertRaises(IndexError):
                logger[bad]


class SettingUp(SimulatorCase):
    def test_block_settings(self):
        block = self.meter.logger[4]
        block.name = "Serie A"
        self.assertEqual(block.name, "Serie_A")
        block.size = 250
        self.assertEqual(block.size, 250)
        filters = [
            o.LoggerFilter(o.LoggerFilterType.INTERVAL, 2, 1, 5, 0),
            o.LoggerFilter(o.LoggerFilterType.DELTA, delta=0.5),
            o.LoggerFilter(o.LoggerFilterType.EVERY_NTH, 7),
            o.LoggerFilter(o.LoggerFilterType.NO_FAIL),
        ]
        for f in filters:
            with self.subTest(filter=f.type):
                block.filter = f
                got = block.filter
                self.assertEqual(got.type, f.type)
                if f.type == o.LoggerFilterType.INTERVAL:
                    self.assertEqual(got[1:5], f[1:5])
                if f.type == o.LoggerFilterType.DELTA:
                    self.assertAlmostEqual(got.delta, f.delta)
                if f.type == o.LoggerFilterType.EVERY_NTH:
                    self.assertEqual(got.n, f.n)

    def test_refused_arguments(self):
        block = self.meter.logger[2]
        cases = [
            (lambda: setattr(block, "size", 20001), 3),
            (lambda: setattr(block, "name", "eleven char"), 4),
            (lambda: setattr(block, "filter", o.LoggerFilter(o.LoggerFilterType.ALL, n=1)), 4),
            (lambda: setattr(block, "filter", o.LoggerFilter(o.LoggerFilterType.INTERVAL, minutes=60)), 8),
            (lambda: setattr(block, "filter", o.LoggerFilter(o.LoggerFilterType.DELTA, delta=0.0)), 10),
        ]
        for do, position in cases:
            with self.subTest(position=position):
                with self.assertRaises(o.ArgumentError) as caught:
                    do()
                self.assertEqual(caught.exception.position, position)

    def test_selecting_the_active_block(self):
        logger = self.meter.logger
        logger.active_block = 7
        self.assertEqual(logger.active_block, 7)
        logger[9].name = "LOS 9"
        logger.select_by_name("LOS 9")
        self.assertEqual(logger.active_block, 9)

    def test_measured_values_go_into_the_active_block(self):
        logger = self.meter.logger
        block = logger[5]
        block.size = 3
        block.filter = o.LoggerFilter(o.LoggerFilterType.ALL)
        logger.active_block = 5
        logger.enabled = True
        measured = self.meter.measure_n(3)
        stored = block.read()
        self.assertEqual(len(stored), 3)
        self.assertEqual({v.text for v in stored}, {r.text for r in measured})
        self.assertFalse(logger.enabled)  # the block is full: logging has finished
        block.clear()
        self.assertEqual(block.count, 0)


if __name__ == "__main__":
    unittest.main()
