// Finding the program a start made and watching it end: by the single instance's socket, since
// the driver starts the program and a start that hands over to a running one ends at once.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';

import { DesktopSession, instanceSocketPath } from './webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const LOG = join(process.env.HOME, '.local/state/com.tavro.desktop/logs/tavro.log');

// The processes of `binary` with this run's HOME (other runs on the machine have their own).
export function programs(binary = process.env.TAVRO_DESKTOP_BINARY) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      const environment = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environment.includes(`HOME=${process.env.HOME}`)) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// Of the candidates, the one that listens on the single instance's socket.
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

// The program a start made: the one that was not there before it (an earlier one lets go of
// the single instance a moment before it is gone) and that listens on the single instance's
// socket.
export async function newProgram(earlier, binary = process.env.TAVRO_DESKTOP_BINARY) {
  for (const deadline = Date.now() + 15_000; ; await sleep(50)) {
    const found = listener(programs(binary).filter((pid) => !earlier.includes(pid)));
    if (found !== null) return found;
    if (Date.now() > deadline) return null;
  }
}

// Whether the program catches SIGTERM itself yet (it does once its windows are set up).
export function catchesTerm(pid) {
  try {
    const mask = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^SigCgt:\s*([0-9a-f]+)$/m);
    return mask !== null && (BigInt(`0x${mask[1]}`) & (1n << 14n)) !== 0n;
  } catch {
    return false;
  }
}

export async function catching(pid) {
  for (const deadline = Date.now() + 10_000; !catchesTerm(pid); await sleep(50)) {
    assert.ok(Date.now() < deadline, `program ${pid} catches SIGTERM`);
  }
}

// A driver session and the program it started.
export async function start(starting = () => DesktopSession.start(), binary = undefined) {
  const earlier = programs(binary);
  const app = await starting();
  return { app, pid: await newProgram(earlier, binary) };
}

// True once the process is gone, false when it still runs after `ms`.
export async function ended(pid, ms = 15_000) {
  for (const deadline = Date.now() + ms; Date.now() < deadline; await sleep(20)) {
    try {
      process.kill(pid, 0);
    } catch {
      return true;
    }
  }
  return false;
}

// The log's entries of ends that did not wait for every page.
export async function quitLines() {
  const log = await readFile(LOG, 'utf8').catch(() => '');
  return log.split('\n').filter((line) => line.includes(' quit '));
}
