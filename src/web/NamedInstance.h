#pragma once
// One object of a kind per name (an engine's pace, a picture host's), made on first use and
// kept for the life of the program, shared by every thread that asks for that name.
#include <map>
#include <memory>
#include <mutex>
#include <string>

template <typename T> T& NamedInstance(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<T>> instances;
    std::lock_guard lock(mutex);
    std::unique_ptr<T>& instance = instances[name];
    if (!instance)
        instance = std::make_unique<T>();
    return *instance;
}
