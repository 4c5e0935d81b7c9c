/**
 * Rounds to the nearest integer with halves going up, toward positive infinity (2.5 → 3, −2.5 → −2).
 * Math.round already has exactly this rule; the name says which rule the geometry relies on.
 */
export const roundHalfUp = (value: number): number => Math.round(value)
