// Helpers of the print tests: a sink that keeps what it is given, and an
// environment of our own in a fresh directory, so that a test can point a
// port anywhere without touching the process's environment.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "runtime/print/sink.h"
#include "runtime/system/system.h"
#include "tests/support/temp_dir.h"

namespace kemtest {

class MemorySink : public rt::Sink {
  public:
    explicit MemorySink(std::string* out) : out_(out) {}
    rt::Status write(std::string_view bytes) override {
        out_->append(bytes);
        return {};
    }
    rt::Status close() override { return {}; }
    const std::string& name() const override { return name_; }

  private:
    std::string* out_;
    std::string name_ = "memory";
};

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rt::setEnvSource([this](const std::string& name) -> std::optional<std::string> {
            auto it = env_.find(name);
            if (it != env_.end()) return it->second;
            if (name == "PATH") return std::getenv("PATH") ? std::getenv("PATH") : "";
            return std::nullopt;
        });
    }
    void TearDown() override {
        rt::setEnvSource(nullptr);
        rt::setPrintTimeout(std::chrono::seconds(30));
    }
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    TempDir dir_;
    std::map<std::string, std::string> env_;
};

}  // namespace kemtest
