// Thread names as the crash report shows them. Linux keeps only 15 bytes of a thread's name,
// so the full name is kept here as well.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>


namespace tavro::crash {

// Names the calling thread (the kernel gets the first 15 bytes, cut on a character boundary).
void name_current_thread(std::string name);
std::optional<std::string> current_thread_name();

// The main thread is the one that called this first.
void mark_main_thread();
bool is_main_thread();

// The name a report uses: the thread's own, else "main" on the main thread, else "unnamed".
std::string report_thread_name();

// Starts a named thread whose body runs inside the crash guard; nothing when the system refuses
// a new thread.
std::optional<std::thread> start_named_thread(std::string name, std::function<void()> body);
// Same for an unnamed thread.
std::optional<std::thread> start_thread(std::function<void()> body);

}  // namespace tavro::crash
