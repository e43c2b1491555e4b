// The four job-panel choices that a running job reads while it runs: the
// front end writes them on every change, the worker reads them at the
// moments the pipeline names. All members are safe on any thread.
#pragma once

#include <mutex>
#include <string>

namespace qiravox {

class LiveChoices {
public:
    void set_out_dir(std::string v);
    void set_output_fmt(std::string v);
    void set_use_txt_override(bool v);
    void set_txt_path(std::string v);

    std::string out_dir() const;
    std::string output_fmt() const;
    bool use_txt_override() const;
    std::string txt_path() const;

private:
    mutable std::mutex m_mutex;
    std::string m_out_dir;
    std::string m_output_fmt;
    bool m_use_txt_override = false;
    std::string m_txt_path;
};

} // namespace qiravox
