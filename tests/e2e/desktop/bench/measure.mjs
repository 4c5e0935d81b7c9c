// Shared pieces of the desktop benchmarks: figures and the memory of the program's process tree.

import fs from 'node:fs'

import { descendants } from '../lib/program.mjs'

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const middle = Math.floor(sorted.length / 2)
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]
}

// PSS, and the anonymous part of it: the shared libraries' share of PSS depends on what else
// runs on the machine, the anonymous memory (heaps, the script engine's) is the program's own.
function rollup(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
    const field = (name) => Number(text.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0)
    return { pssKiB: field('Pss'), anonKiB: field('Pss_Anon') }
  } catch {
    return { pssKiB: 0, anonKiB: 0 }
  }
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()
  } catch {
    return '?'
  }
}

/** Proportional set size of the program and every process it started (the web engine's). */
export function treeMemory(pid) {
  const parts = [pid, ...descendants(pid)].map((p) => ({ pid: p, name: processName(p), ...rollup(p) }))
  return {
    totalMiB: parts.reduce((sum, p) => sum + p.pssKiB, 0) / 1024,
    anonMiB: parts.reduce((sum, p) => sum + p.anonKiB, 0) / 1024,
    parts,
  }
}

export function printMemory(label, memory) {
  const mib = (kib) => (kib / 1024).toFixed(1)
  const detail = memory.parts.map((p) => `${p.name} ${mib(p.pssKiB)}, anonymous ${mib(p.anonKiB)}`).join('; ')
  console.log(`${label}: PSS ${memory.totalMiB.toFixed(1)} MiB, anonymous ${memory.anonMiB.toFixed(1)} MiB (${detail})`)
}

/** User and system CPU time of one process, in seconds; 0 for one that has ended. */
export function processCpuSeconds(pid) {
  const ticksPerSecond = 100
  try {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
    return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond
  } catch {
    return 0 // the process ended between the listing and the read
  }
}
