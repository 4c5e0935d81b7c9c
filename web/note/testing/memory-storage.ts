/** A local-storage stand-in that can be told to refuse reads or writes. */
export class MemoryStorage {
  items = new Map<string, string>()
  failReads = false
  failWrites = false

  getItem(key: string): string | null {
    if (this.failReads) throw new Error('storage unavailable')
    return this.items.get(key) ?? null
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('quota exceeded')
    this.items.set(key, value)
  }
  removeItem(key: string): void {
    if (this.failWrites) throw new Error('quota exceeded')
    this.items.delete(key)
  }
}
