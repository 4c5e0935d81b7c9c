// How many rows a list draws at first; the page's start asks for as many before the views load.
/** Rows drawn at first and added each time the list is scrolled near its end. */
export const ROWS_PER_STEP = 40
