// How many rows a list draws at first; the page's start asks for as many before the views load.
// Twenty cards or rows more than fill the library window's list at its usual size (a larger one
// gets more at once); every row drawn past the visible ones is layout a search keystroke pays for.
/** Rows drawn at first and added each time the list is scrolled near its end. */
export const ROWS_PER_STEP = 20
