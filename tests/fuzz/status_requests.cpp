// What a browser or anyone sends to the status page: any bytes give one
// answer (or wait for the rest of the head) with a status line of its own; without the token nothing but 401 (or 413 for a request
// too long) comes back, and the status is asked for only on a request that
// names /status.json.
#include "fuzz_support.h"
#include "status_page.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = omx::fuzz::bytes_of(data, size);
    for (const QByteArray token : {QByteArray(), QByteArray("s3cr3t")}) {
        int asked = 0;
        const auto status = [&asked] {
            ++asked;
            return QJsonObject{{"value", 12.3}};
        };
        const std::optional<QByteArray> whole = omx::status_page_answer(bytes, token, status);
        if (!whole) {
            omx::fuzz::expect(!bytes.contains("\r\n\r\n") && !bytes.contains("\n\n"), "a whole head left waiting");
            continue;
        }
        omx::fuzz::expect(whole->startsWith("HTTP/1.1 "), "an answer without a status line");
        const QByteArray code = whole->mid(9, 3);
        omx::fuzz::expect(code == "200" || code == "401" || code == "404" || code == "405" || code == "413",
                          "an unknown status");
        omx::fuzz::expect(asked == 0 || (code == "200" && bytes.contains("/status.json")), "the status asked for nothing");
        if (!token.isEmpty() && code == "200")
            omx::fuzz::expect(bytes.contains("s3cr3t"), "an answer without the token");
    }
    return 0;
}
