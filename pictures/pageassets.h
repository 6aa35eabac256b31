#ifndef TESSALOAM_PAGEASSETS_H
#define TESSALOAM_PAGEASSETS_H

#include <string_view>

// The files of the page as the build embeds them (pictures/embed.cmake). page.html is the page,
// with a marker {{NAME}} where page() puts what the world gives; page.css and page.js go inline.
extern const std::string_view PAGE_HTML;
extern const std::string_view PAGE_CSS;
extern const std::string_view PAGE_JS;
// The script of a page of what changed, inline in that page alone.
extern const std::string_view PAGE_CHANGES_JS;

#endif
