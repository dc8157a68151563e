// The task's statement for contestants, written once and rendered in each form a contest system
// keeps: Markdown, LaTeX (Kattis's problem_statement) and PDF (CMS's statement.pdf).
#pragma once

#include <string>

struct StatementFacts {
    std::string title;
    double time_limit = 1;      // seconds
    long memory_limit = 256;    // MiB
    long largest_dimension = 1; // the largest starting x or y among the tests
    std::string submitting;     // how the contest system takes a submission, one paragraph
};

std::string statement_markdown(const StatementFacts &facts);
std::string statement_latex(const StatementFacts &facts);
std::string statement_pdf(const StatementFacts &facts);
