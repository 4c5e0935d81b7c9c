// Reading and clicking the elements of a program page through the automation socket.

/** The text of every element matching `selector` in window `label`, in document order. */
export function textsOf(auto, label, selector) {
  return auto.eval(label, `return [...document.querySelectorAll(${JSON.stringify(selector)})].map((e) => e.textContent)`)
}

/**
 * Clicks the first element matching `selector` whose text (or accessible name) is `text`, or the
 * first match when no text is given; answers whether there was one.
 */
export function clickOn(auto, label, selector, text) {
  return auto.eval(label, `
    const wanted = ${JSON.stringify(text ?? null)}
    const found = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
      wanted === null || e.textContent.trim() === wanted || e.getAttribute('aria-label') === wanted || e.title === wanted)
    if (!found) return false
    found.click()
    return true`)
}

/** Clicks the card or row whose title is `title`. */
export function openCard(auto, label, title) {
  return auto.eval(label, `
    const found = [...document.querySelectorAll('.card, .nl-item')].find((e) =>
      e.querySelector('.card-title > span:last-child, .nl-title > span:last-child')?.textContent === ${JSON.stringify(title)})
    if (!found) return false
    found.click()
    return true`)
}

/** The titles of the cards or rows on screen, in order. */
export function cardTitles(auto, label) {
  return textsOf(auto, label, '.card-title > span:last-child, .nl-title > span:last-child')
}
