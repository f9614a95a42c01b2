// The note service's reply to each of the sharer's four calls, read from bytes the service sent. Any bytes end the
// call with an answer or an exception the sharer catches (a Thrift exception), never a crash, an endless read or
// an allocation beyond the reply.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include <thrift/Thrift.h>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "share/services/evernote/EDAMHTTPTransport.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the call, the rest is its reply.
    const std::vector<uint8_t> reply(data + 1, data + size);
    auto transport = std::make_shared<EDAMHTTPTransport>("");
    transport->takeReply(reply);
    auto protocol = EDAMBinaryProtocol(transport);
    try {
        switch (data[0] % 4) {
        case 0:
            edam::EDAMUserStoreClient(protocol).recv_checkVersion();
            break;
        case 1: {
            edam::EDAMAuthenticationResult result;
            edam::EDAMUserStoreClient(protocol).recv_authenticate(result);
            break;
        }
        case 2: {
            std::vector<edam::EDAMNotebook> notebooks;
            edam::EDAMNoteStoreClient(protocol).recv_listNotebooks(notebooks);
            break;
        }
        default: {
            edam::EDAMNote note;
            edam::EDAMNoteStoreClient(protocol).recv_createNote(note);
            break;
        }
        }
    } catch (const apache::thrift::TException&) {
    }
    return 0;
}
