#include "xml/XMLParserLibrary.h"

#include <windows.h>

#include <string>

#include "base/ModuleDir.h"
#include "base/Resource.h"

namespace velmor {

namespace {

constexpr char kXmlLibraryName[] = "XMLParser.dll";

template <typename Function>
bool resolve(HMODULE library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
    return slot != nullptr;
}

struct LoadedParser {
    UniqueModule library;
    XMLParserFunctions functions;
    bool complete = false;

    LoadedParser() {
        // Only a full path in our own folder: a bare name would be searched
        // for along the search order, where any folder could plant one.
        if (g_sModuleDir.empty()) return;
        library.reset(::LoadLibraryA((g_sModuleDir + kXmlLibraryName).c_str()));
        if (!library) return;
        const HMODULE module = library.get();
        // Each is looked up, so that one missing leaves no slot half-filled.
        const bool opened = resolve(module, "API_XPath_OpenFileIn", functions.openFile);
        const bool strings = resolve(module, "API_XPath_GetStringNs", functions.getString);
        const bool nodes = resolve(module, "API_XPath_GetNodeNs", functions.getNode);
        const bool checks = resolve(module, "API_XPath_CheckNamespaces", functions.checkNamespaces);
        const bool closes = resolve(module, "API_XPath_Close", functions.close);
        complete = opened && strings && nodes && checks && closes;
    }
};

}  // namespace

const XMLParserFunctions* xmlParser() {
    // Made once, by the first caller, whatever the thread.
    static const LoadedParser loaded;
    return loaded.complete ? &loaded.functions : nullptr;
}

}  // namespace velmor
