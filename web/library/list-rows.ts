// How many rows a list draws at first; the page's start asks for as many before the views load.
// Twenty cards or rows more than fill the library window's list at its usual size (a larger one
// gets more at once); every row drawn past the visible ones is layout a search keystroke pays for.
/** Rows drawn at first, and again from the top whenever the filter or the layout changes. */
export const FIRST_ROWS = 20

/** Rows added each time the list is scrolled near its end. */
export const ROWS_PER_STEP = 40
