# Makes a page as the package installs it, compressed beside the others:
# its links to the other pages (log.md, ../README.md) are made to lead to
# them as they lie installed (log.md.gz), and the checkout's page keeps
# its own links. cmake -DSOURCE=PAGE -DOUTPUT=FILE -P installed_page.cmake;
# the caller compresses OUTPUT.
file(READ "${SOURCE}" text)
# A link's target, up to ")" or an anchor, that names no scheme (http:).
string(REGEX REPLACE "\\]\\(([^):#]*)\\.md([#)])" "](\\1.md.gz\\2" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
