#pragma once
// Names for tables of cases (TEST_P over a list of structs) whose rows carry
// a `name`:
//
//   struct LevelCase { const char* name; ... };
//   PRINT_CASE_BY_NAME(LevelCase);
//   INSTANTIATE_TEST_SUITE_P(Boundaries, GreyLevelTest, testing::ValuesIn(kLevels), caseName);
//
// caseName names each test after its row: its letters, digits and "_", each
// other run of characters one "_" ("OS/2 core, 24 bits" is OS_2_core_24_bits);
// the ctest name is the same. PRINT_CASE_BY_NAME, next to the struct
// (GoogleTest looks for PrintTo in the struct's namespace), makes test lists
// and failure lines show the row's name where they would show its raw bytes,
// pointers among them that change with every build.

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

inline std::string testNameOf(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        name += c;
        gap = false;
    }
    return name;
}

inline constexpr auto caseName = [](const auto& info) { return testNameOf(info.param.name); };

// Used with a semicolon after it, as a declaration.
#define PRINT_CASE_BY_NAME(Type)                                            \
    [[maybe_unused]] inline void PrintTo(const Type& row, std::ostream* os) \
    {                                                                       \
        *os << row.name;                                                    \
    }                                                                       \
    static_assert(true)
