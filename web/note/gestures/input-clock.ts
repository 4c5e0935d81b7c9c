/**
 * Mouse events carry the time the display server stamped them with, and that clock need not be the
 * page's: under X the stamps were seen running a steady ~175 ms ahead of it, so a press looked later
 * than the focus it brought and a single press on an unfocused bar completed a double-click. No
 * event is handled before it happened, so every handled event bounds how far ahead its stamp runs;
 * the clock keeps the largest such lead and takes it off each stamp.
 */
export class InputClock {
  private ahead = 0

  /** An event stamped `stamp` is being handled at `now`, both in milliseconds of the page's time base. */
  observe(stamp: number, now: number): void {
    if (stamp - now > this.ahead) this.ahead = stamp - now
  }

  /** When an event stamped `stamp` happened, on the page's clock. */
  toPage(stamp: number): number {
    return stamp - this.ahead
  }
}
