// The task's statement for contestants, written once in a small Markdown (share/barsplit/templates/
// statement.md, filled in by the export) and rendered in each form a contest system keeps: Markdown,
// LaTeX (Kattis's problem_statement) and PDF (CMS's statement.pdf).
//
// The Markdown it takes is CommonMark, read by cmark, of which the renderings keep: the first line
// "# TITLE"; "## " and "### " headings; paragraphs; list items; code blocks; `code` within a
// paragraph, an item or a heading. Emphasis and links are kept in the Markdown and shown as plain
// text in the other forms; HTML blocks, such as the <!-- notes --> for whoever edits the template,
// are left out of every rendering.
#pragma once

#include <string>

// The statement as contestants read it in Markdown.
std::string statement_markdown(const std::string &source);

// The statement as the body of Kattis's problem.LANGUAGE.tex.
std::string statement_latex(const std::string &source);

// The statement as a PDF on A4 paper, or on US Letter when LETTER; an empty string when the PDF
// cannot be made (the reason in WHY).
std::string statement_pdf(const std::string &source, bool letter, std::string &why);
