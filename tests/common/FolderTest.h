// The fixture of tests that read and write files through the program's
// settings code: wx set up (that code speaks wxString) and a temporary folder
// of the test's own, there before the fixture's own members are made.
#pragma once

#include "common/TempFolder.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <string>

namespace testfolder {

class FolderTest : public ::testing::Test {
protected:
    // `prefix` names the folder under /tmp, to tell a test's leftovers apart.
    explicit FolderTest(const std::string& prefix) : folder(prefix) {}

    wxInitializer init;
    TempFolder folder;
};

}  // namespace testfolder
