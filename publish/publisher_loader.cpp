/*
 * Loads the publishing module at run time and has its entry function make the publisher.
 * InstalledPublisherModule is tried before BuiltPublisherModule; if both fail, the result is null
 * and the reason names both failures.
 */
#include <utility>

#include "platform/win32/LoadModule.h"
#include "publish/Publisher.h"

std::unique_ptr<TPublisher> LoadPublisher(TMqttTarget target, std::string& reason) {
    const AnsiString entryName = "MakeModulePublisher";
    void* entry = LoadModuleEntry(InstalledPublisherModule, entryName, reason);
    if (AnsiString builtReason; !entry) {
        entry = LoadModuleEntry(BuiltPublisherModule, entryName, builtReason);
        if (!entry) {
            reason = "cannot load the publishing module: " + reason + "; " + builtReason;
            return nullptr;
        }
    }
    const auto makePublisher = reinterpret_cast<decltype(&MakeModulePublisher)>(entry);
    // The entry moves the target out through the pointer and returns a plain new object, which the
    // unique_ptr takes over.
    return std::unique_ptr<TPublisher>(makePublisher(&target));
}
