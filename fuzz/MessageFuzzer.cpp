// Datagram bytes, as any local process can send them to an application's socket, read as a
// message. Junk is refused with the message left as it was; what is taken reads back the same
// from its own flat form, so a message passed on arrives as it was accepted.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    const BMessage before(FourCC("orig"));
    BMessage message = before;
    if (message.Unflatten(datagram) != B_OK) {
        if (!(message == before))
            std::abort(); // refused, yet changed
        return 0;
    }
    BMessage again;
    if (again.Unflatten(message.Flatten()) != B_OK || !(again == message))
        std::abort(); // taken, but its flat form reads back as another message
    return 0;
}
