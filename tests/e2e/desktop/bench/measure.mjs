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

function pssKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
    return Number(rollup.match(/^Pss:\s+(\d+) kB/m)?.[1] ?? 0)
  } catch {
    return 0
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
  const parts = [pid, ...descendants(pid)].map((p) => ({ pid: p, name: processName(p), pssKiB: pssKiB(p) }))
  return { totalMiB: parts.reduce((sum, p) => sum + p.pssKiB, 0) / 1024, parts }
}

export function printMemory(label, memory) {
  const detail = memory.parts.map((p) => `${p.name} ${(p.pssKiB / 1024).toFixed(1)}`).join(', ')
  console.log(`${label}: PSS ${memory.totalMiB.toFixed(1)} MiB (${detail})`)
}
