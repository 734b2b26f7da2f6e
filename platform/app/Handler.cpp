/*
 * Keeps a process-wide table from tokens to live handlers: construction enters a handler,
 * destruction takes it out, and a lookup also checks which looper it belongs to.
 */
#include "app/Handler.h"

#include <mutex>
#include <unordered_map>

#include "app/Looper.h"
#include "app/LooperRegistry.h"

namespace handler_table {
std::mutex& Mutex() {
    // Never freed, so a handler destroyed during static destruction still finds the mutex and the
    // table.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::unordered_map<int32_t, BHandler*>& Table() {
    static auto* table = new std::unordered_map<int32_t, BHandler*>;
    return *table;
}
} // namespace handler_table

BHandler::BHandler(const char* name)
    : mName(name ? name : ""), mToken(looper_registry::NextToken()) {
    std::lock_guard lock(handler_table::Mutex());
    handler_table::Table()[mToken] = this;
}

BHandler::~BHandler() {
    {
        std::lock_guard lock(handler_table::Mutex());
        handler_table::Table().erase(mToken);
    }
    // The table mutex is released by now, because RemoveHandler takes it again and it is not
    // recursive.
    if (mLooper != nullptr && mLooper != this)
        mLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}

BHandler* find_handler_of_looper(int32_t token, const BLooper* looper) {
    std::lock_guard lock(handler_table::Mutex());
    auto it = handler_table::Table().find(token);
    if (it == handler_table::Table().end() || it->second->mLooper != looper)
        return nullptr;
    return it->second;
}
