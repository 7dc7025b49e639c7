// The program's process as the tests that end it see it: which process a start made, whether
// it catches SIGTERM yet, and whether it has ended.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';

import { DesktopSession, instanceSocketPath } from './webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes of our build's binary with this run's HOME (other runs on the machine have
// their own).
export function programs() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== process.env.TAVRO_DESKTOP_BINARY) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environment.includes(`HOME=${process.env.HOME}`)) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// The program a start made: the one that was not there before it (an earlier one lets go of
// the single instance a moment before it is gone) and that listens on the single instance's
// socket (a start that hands over to it ends at once).
function listener(candidates) {
  const path = instanceSocketPath();
  const line = readFileSync('/proc/net/unix', 'utf8')
    .split('\n')
    .find((entry) => entry.endsWith(` ${path}`));
  const inode = line?.trim().split(/\s+/)[6];
  if (!inode) return null;
  for (const pid of candidates) {
    try {
      for (const fd of readdirSync(`/proc/${pid}/fd`)) {
        if (readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`) return pid;
      }
    } catch {
      // gone
    }
  }
  return null;
}

async function newProgram(earlier) {
  for (const deadline = Date.now() + 15_000; ; await sleep(50)) {
    const found = listener(programs().filter((pid) => !earlier.includes(pid)));
    if (found !== null) return found;
    if (Date.now() > deadline) return null;
  }
}

/** Starts the program through the driver: its session and its process id. */
export async function startProgram(starting = () => DesktopSession.start()) {
  const earlier = programs();
  const app = await starting();
  return { app, pid: await newProgram(earlier) };
}

// Whether the program catches SIGTERM itself yet (it does once its windows are set up).
function catchesTerm(pid) {
  try {
    const mask = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^SigCgt:\s*([0-9a-f]+)$/m);
    return mask !== null && (BigInt(`0x${mask[1]}`) & (1n << 14n)) !== 0n;
  } catch {
    return false;
  }
}

/** Waits until the program catches SIGTERM (at most 10 s); fails otherwise. */
export async function catchingTerm(pid) {
  for (const deadline = Date.now() + 10_000; !catchesTerm(pid); await sleep(50)) {
    if (Date.now() > deadline) throw new Error(`program ${pid} does not catch SIGTERM`);
  }
}

/** Whether the process is gone within `ms`. */
export async function ended(pid, ms = 15_000) {
  for (const deadline = Date.now() + ms; Date.now() < deadline; await sleep(50)) {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
  }
  return false;
}
