// How many rows a list draws at first; the page's start asks for as many before the views load.
// Sixteen cards fill the library window's list at its usual size (three rows of four on screen,
// the fourth below), and sixteen list rows more than fill it; a larger window gets more at once.
// Every row drawn past the visible ones is layout a search keystroke pays for.
/** Rows drawn at first, and again from the top whenever the filter or the layout changes. */
export const FIRST_ROWS = 16

/** Rows added each time the list is scrolled near its end. */
export const ROWS_PER_STEP = 40
