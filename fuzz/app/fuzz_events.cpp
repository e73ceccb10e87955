// Fuzz target for the events script reader: any input is parsed without crashing or
// hanging, and every script it accepts survives formatting and reading back unchanged.
#include "app/app_events.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<app_event_rec> events;
    std::string error;
    if (!parse_events(text, "fuzz", events, error)) {
        if (error.rfind("fuzz:", 0) != 0) std::abort(); // every error names file and line
        return 0;
    }
    std::string again = events_header() + "\n";
    for (const app_event_rec& e : events) again += format_event(e) + "\n";
    std::vector<app_event_rec> back;
    if (!parse_events(again, "fuzz", back, error) || back != events) std::abort();
    return 0;
}
