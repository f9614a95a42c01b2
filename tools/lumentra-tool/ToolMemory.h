#pragma once
// How the tool's programs that lay books out take their memory.

namespace lumentra::tool {

// Called first thing in main, before any thread starts. One malloc arena for every thread: the threads of a
// layout hand their memory to each other (the shaping threads make the glyphs that the loader lets go of), and
// with an arena each, each arena keeps its own high-water mark of that memory, a few megabytes for a book, for no
// measurable gain in speed. The first megabytes of that arena are asked for in large pages, and the arena keeps
// what it got: a layout walks its chapter's carets, glyphs and lines again and again, and with small pages much
// of that time went to the processor finding the pages (a whole novel took about a sixth longer).
void settleToolMemory();

} // namespace lumentra::tool
