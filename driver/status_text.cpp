// German texts for the driver's status codes, for the program's messages.
#include "qv4710.h"

namespace {

// Argument codes -1 .. -20. Where a serial-line error has the same number,
// the text names both: only the operation that returned it tells them apart.
constexpr const char *argument_texts[20] = {
    "Argument 1 (Handle, Adresse oder Schnittstelle) außerhalb des gültigen Bereichs",
    "Argument 2 außerhalb des gültigen Bereichs oder ungültige serielle Schnittstelle",
    "Argument 3 außerhalb des gültigen Bereichs oder serielle Schnittstelle nicht geöffnet",
    "Argument 4 außerhalb des gültigen Bereichs oder serielle Schnittstelle nicht zu öffnen",
    "Argument 5 außerhalb des gültigen Bereichs oder Ein-/Ausgabefehler der seriellen Schnittstelle",
    "Argument 6 außerhalb des gültigen Bereichs oder serielle Schnittstelle nicht vorhanden",
    "Argument 7 außerhalb des gültigen Bereichs",
    "Argument 8 außerhalb des gültigen Bereichs oder serielle Schnittstelle belegt",
    "Argument 9 außerhalb des gültigen Bereichs",
    "Argument 10 außerhalb des gültigen Bereichs oder kein Zugriff auf die serielle Schnittstelle",
    "Argument 11 außerhalb des gültigen Bereichs",
    "Argument 12 außerhalb des gültigen Bereichs",
    "Argument 13 außerhalb des gültigen Bereichs",
    "Argument 14 außerhalb des gültigen Bereichs",
    "Argument 15 außerhalb des gültigen Bereichs",
    "Argument 16 außerhalb des gültigen Bereichs",
    "Argument 17 außerhalb des gültigen Bereichs",
    "Argument 18 außerhalb des gültigen Bereichs",
    "Argument 19 außerhalb des gültigen Bereichs",
    "Argument 20 außerhalb des gültigen Bereichs",
};

} // namespace

// Looks the code up in the argument table first and in the switch after that, so serial-line codes
// that share an argument's number need no case here. The texts are string literals: the caller may
// keep the pointer but must not change or free it. A new status code needs an entry here and in
// qv4710_status_name.
extern "C" const char *qv4710_status_text(int status)
{
    // The codes are negative, so the first one is the largest and the comparisons run downwards.
    // They also keep the index within the table: -1 gives index 0 and -8 gives index 7, the text
    // for argument 8 or a busy port.
    if (status <= QV4710_BAD_ARGUMENT_FIRST && status >= QV4710_BAD_ARGUMENT_LAST)
        return argument_texts[-status - 1];
    switch (status) {
    case QV4710_OK: return "Kein Fehler";
    // This serial-line code has its own case because it shares no number with an argument
    // position.
    case QV4710_SERIAL_TIMEOUT: return "Zeitüberschreitung der seriellen Schnittstelle";
    // One code for two causes, hence the two-part text: opening a GPIB device or a serial port
    // returns it when all ten slots are taken, and the GPIB side also when the library hands out
    // no device.
    case QV4710_NO_SLOT: return "Kein freier Geräteplatz oder kein GPIB-Gerät";
    case QV4710_CLOSE_NO_PORT: return "Keine serielle Schnittstelle zum Schließen geöffnet";
    case QV4710_GPIB_CLEAR_FAILED: return "GPIB: Gerät ließ sich nicht zurücksetzen (Device Clear)";
    // Also returned for a command text too long to be sent whole, in which case nothing went out
    // on the line.
    case QV4710_WRITE_FAILED: return "Fehler beim Senden";
    // The transport folds a time-out and a line failure during a reply into this one code, so the
    // text has to name both.
    case QV4710_READ_FAILED: return "Fehler oder Zeitüberschreitung beim Lesen";
    case QV4710_GPIB_NO_DEVICE: return "GPIB: kein Gerät zu diesem Handle";
    case QV4710_GPIB_ADDRESS_FAILED: return "GPIB: Primäradresse ließ sich nicht setzen";
    case QV4710_GPIB_LOCAL_FAILED: return "GPIB: Umschalten auf Bedienung am Gerät fehlgeschlagen";
    case QV4710_PROTOCOL_ERROR: return "Unerwartete Antwort: Übertragungsprotokoll verletzt";
    case QV4710_REPLY_TOO_LONG: return "Antwort des Geräts zu lang";
    case QV4710_GPIB_EOS_FAILED: return "GPIB: Endezeichen ließ sich nicht einstellen";
    case QV4710_REPLY_UNREADABLE: return "Antwort des Geräts nicht lesbar";
    case QV4710_BUSY: return "Treiber belegt: ein anderer Aufruf läuft noch";
    case QV4710_REFUSED: return "Befehl vom Gerät abgelehnt (NAK)";
    // The instrument may answer EOT to the command frame itself or to the request for the reply;
    // both end up here.
    case QV4710_NO_REPLY: return "Keine Antwort bzw. kein neuer Messwert (EOT)";
    case QV4710_NOT_MEASURING: return "Gerät misst nicht";
    case QV4710_SRQ_WAIT_FAILED: return "Kein Messwert: Warten auf Bedienungsanforderung fehlgeschlagen";
    case QV4710_POLL_FAILED: return "Serielle Abfrage (Serial Poll) fehlgeschlagen";
    // The FRES texts describe conditions found in a register that was read successfully, not
    // failed transfers. qv4710_read_quest_fres_reg returns one of them at a time, for the highest
    // bit set.
    case QV4710_FRES_TEMP_COMPENSATION: return "T-Komp.Error";
    case QV4710_FRES_VOLTAGE_CABLE: return "U-KabelError";
    case QV4710_FRES_CURRENT_OSCILLATION: return "I-Osiz.Error";
    case QV4710_FRES_UNDERDRIVEN: return "Untersteuert";
    case QV4710_FRES_OVERDRIVEN: return "Übersteuert";
    case QV4710_FRES_CURRENT_OVER: return "I-Over";
    case QV4710_FRES_MEAS_CURRENT_OVER: return "Mess I-Over";
    case QV4710_FRES_MEAS_VOLTAGE_OVER: return "Mess U-Over";
    case QV4710_OVER_RANGE: return "Messbereich überschritten";
    case QV4710_LIMITS_NOT_ACKNOWLEDGED: return "Grenzwerte vom Gerät nicht bestätigt";
    // Any other number, positive ones included, still gets a text, so the result is never null and
    // can be printed unchecked.
    default: return "Unbekannter Fehler";
    }
}

// Gives the constant's name instead of a German message, with the same order of lookup as
// qv4710_status_text. Both tables are indexed by argument position, so an entry must stay at the
// same place in each.
extern "C" const char *qv4710_status_name(int status)
{
    // Argument positions that share their number with a serial-line code.
    static constexpr const char *argument_names[20] = {
        "QV4710_BAD_ARGUMENT(1)",
        "QV4710_BAD_ARGUMENT(2) / QV4710_SERIAL_INVALID_PORT",
        "QV4710_BAD_ARGUMENT(3) / QV4710_SERIAL_PORT_NOT_OPEN",
        "QV4710_BAD_ARGUMENT(4) / QV4710_SERIAL_UNKNOWN",
        "QV4710_BAD_ARGUMENT(5) / QV4710_SERIAL_IO_ERROR",
        "QV4710_BAD_ARGUMENT(6) / QV4710_SERIAL_NO_DEVICE",
        "QV4710_BAD_ARGUMENT(7)",
        "QV4710_BAD_ARGUMENT(8) / QV4710_SERIAL_BUSY",
        "QV4710_BAD_ARGUMENT(9)",
        "QV4710_BAD_ARGUMENT(10) / QV4710_SERIAL_PERMISSION_DENIED",
        "QV4710_BAD_ARGUMENT(11)", "QV4710_BAD_ARGUMENT(12)", "QV4710_BAD_ARGUMENT(13)",
        "QV4710_BAD_ARGUMENT(14)", "QV4710_BAD_ARGUMENT(15)", "QV4710_BAD_ARGUMENT(16)",
        "QV4710_BAD_ARGUMENT(17)", "QV4710_BAD_ARGUMENT(18)", "QV4710_BAD_ARGUMENT(19)",
        "QV4710_BAD_ARGUMENT(20)",
    };
    // For example, -10 gives index 9, which names argument 10 and the denied serial permission
    // together.
    if (status <= QV4710_BAD_ARGUMENT_FIRST && status >= QV4710_BAD_ARGUMENT_LAST)
        return argument_names[-status - 1];
    switch (status) {
// The # operator turns the argument into text as it is written, without expanding it, so the name
// comes out even if the constant is itself a macro. Name and case label cannot drift apart this
// way.
#define NAME(code) \
    case code: return #code
        NAME(QV4710_OK);
        NAME(QV4710_SERIAL_TIMEOUT);
        NAME(QV4710_NO_SLOT);
        NAME(QV4710_CLOSE_NO_PORT);
        NAME(QV4710_GPIB_CLEAR_FAILED);
        NAME(QV4710_WRITE_FAILED);
        NAME(QV4710_READ_FAILED);
        NAME(QV4710_GPIB_NO_DEVICE);
        NAME(QV4710_GPIB_ADDRESS_FAILED);
        NAME(QV4710_GPIB_LOCAL_FAILED);
        NAME(QV4710_PROTOCOL_ERROR);
        NAME(QV4710_REPLY_TOO_LONG);
        NAME(QV4710_GPIB_EOS_FAILED);
        NAME(QV4710_REPLY_UNREADABLE);
        NAME(QV4710_BUSY);
        NAME(QV4710_REFUSED);
        NAME(QV4710_NO_REPLY);
        NAME(QV4710_NOT_MEASURING);
        NAME(QV4710_SRQ_WAIT_FAILED);
        NAME(QV4710_POLL_FAILED);
        NAME(QV4710_FRES_TEMP_COMPENSATION);
        NAME(QV4710_FRES_VOLTAGE_CABLE);
        NAME(QV4710_FRES_CURRENT_OSCILLATION);
        NAME(QV4710_FRES_UNDERDRIVEN);
        NAME(QV4710_FRES_OVERDRIVEN);
        NAME(QV4710_FRES_CURRENT_OVER);
        NAME(QV4710_FRES_MEAS_CURRENT_OVER);
        NAME(QV4710_FRES_MEAS_VOLTAGE_OVER);
        NAME(QV4710_OVER_RANGE);
        NAME(QV4710_LIMITS_NOT_ACKNOWLEDGED);
#undef NAME
    default: return "QV4710_UNKNOWN";
    }
}
