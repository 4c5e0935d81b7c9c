// What a reliability probe reports: how often it tried and how often the program failed, as one
// line per probe that the run collects ("reliability: <probe>: <tries> tries, <failures> failures").

export function report(probe, tries, failures, details = []) {
  console.log(`reliability: ${probe}: ${tries} tries, ${failures} failures`)
  for (const line of details.slice(0, 10)) console.log(`  ${probe}: ${line}`)
}

/** A count from the environment (to run a probe longer or shorter), or the default. */
export function count(name, fallback) {
  const value = Number(process.env[name])
  return Number.isInteger(value) && value > 0 ? value : fallback
}
