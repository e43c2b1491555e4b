/*
 * Copies each choice in or out under one mutex, so a reader on another thread gets a whole string
 * and not one that is being assigned. Each call locks by itself: two reads in a row can straddle a
 * change, so a step needing one consistent value keeps its own copy.
 */
#include "jobs/live_choices.h"

namespace qiravox {

void LiveChoices::set_out_dir(std::string v) {
    std::lock_guard lock(m_mutex);
    m_out_dir = std::move(v);
}

void LiveChoices::set_output_fmt(std::string v) {
    std::lock_guard lock(m_mutex);
    m_output_fmt = std::move(v);
}

void LiveChoices::set_use_txt_override(bool v) {
    std::lock_guard lock(m_mutex);
    m_use_txt_override = v;
}

void LiveChoices::set_txt_path(std::string v) {
    std::lock_guard lock(m_mutex);
    m_txt_path = std::move(v);
}

std::string LiveChoices::out_dir() const {
    std::lock_guard lock(m_mutex);
    return m_out_dir;
}

std::string LiveChoices::output_fmt() const {
    std::lock_guard lock(m_mutex);
    return m_output_fmt;
}

bool LiveChoices::use_txt_override() const {
    std::lock_guard lock(m_mutex);
    return m_use_txt_override;
}

std::string LiveChoices::txt_path() const {
    std::lock_guard lock(m_mutex);
    return m_txt_path;
}

} // namespace qiravox
