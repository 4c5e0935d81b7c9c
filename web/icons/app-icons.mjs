// Draws the application icon: a rounded dark square on a transparent ground holding a blue pill
// above two light lines and a shorter grey one. Shapes are rounded rectangles given as fractions of
// the square, so both sizes show the same mark; edges are anti-aliased by their distance to the
// pixel centre.
import { encodePng } from './png.mjs'

/** The icons the build writes, with the inset of the square on every side, in pixels. */
export const APP_ICONS = [
  { fileName: 'icon-192.png', size: 192, inset: 24 },
  { fileName: 'icon-512.png', size: 512, inset: 32 },
]

const SQUARE = '#262b36'
// Inside the square, in fractions of its side: x, y, width, height and the corner radius
// (0.5 of the height makes a pill).
const MARKS = [
  { color: '#7aa2ff', x: 0.18, y: 0.2, w: 0.64, h: 0.16, r: 0.08 },
  { color: '#e6e8ec', x: 0.18, y: 0.47, w: 0.64, h: 0.07, r: 0.035 },
  { color: '#e6e8ec', x: 0.18, y: 0.6, w: 0.64, h: 0.07, r: 0.035 },
  { color: '#999ca3', x: 0.18, y: 0.73, w: 0.4, h: 0.07, r: 0.035 },
]
const SQUARE_RADIUS = 0.22

function rgb(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))
}

// Signed distance from (px, py) to a rounded rectangle: negative inside, positive outside.
function roundedRectDistance(px, py, x, y, w, h, r) {
  const dx = Math.abs(px - (x + w / 2)) - (w / 2 - r)
  const dy = Math.abs(py - (y + h / 2)) - (h / 2 - r)
  const outside = Math.hypot(Math.max(dx, 0), Math.max(dy, 0))
  return outside + Math.min(Math.max(dx, dy), 0) - r
}

const coverage = (distance) => Math.min(Math.max(0.5 - distance, 0), 1)

/** The RGBA pixels of the icon of `size` pixels whose square is inset `inset` pixels. */
export function drawAppIcon(size, inset) {
  const pixels = new Uint8Array(size * size * 4)
  const side = size - 2 * inset
  const square = rgb(SQUARE)
  const marks = MARKS.map((m) => ({
    color: rgb(m.color),
    box: [inset + m.x * side, inset + m.y * side, m.w * side, m.h * side, m.r * side],
  }))
  for (let row = 0; row < size; row++) {
    for (let col = 0; col < size; col++) {
      const px = col + 0.5
      const py = row + 0.5
      const alpha = coverage(roundedRectDistance(px, py, inset, inset, side, side, SQUARE_RADIUS * side))
      if (alpha === 0) continue
      let color = square
      // The marks lie wholly inside the square, so each blends over an opaque ground.
      for (const mark of marks) {
        const share = coverage(roundedRectDistance(px, py, ...mark.box))
        if (share > 0) color = color.map((c, i) => c + (mark.color[i] - c) * share)
      }
      const at = (row * size + col) * 4
      pixels[at] = Math.round(color[0])
      pixels[at + 1] = Math.round(color[1])
      pixels[at + 2] = Math.round(color[2])
      pixels[at + 3] = Math.round(alpha * 255)
    }
  }
  return pixels
}

/** Every icon file of the site as { fileName, bytes }. */
export function appIconFiles() {
  return APP_ICONS.map(({ fileName, size, inset }) => ({
    fileName,
    bytes: encodePng(size, size, drawAppIcon(size, inset)),
  }))
}
