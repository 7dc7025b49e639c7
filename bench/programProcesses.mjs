// The processes of a running program as the benchmarks count them: its own process and every
// process below it (web and network processes), read from /proc.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';

/** Every process as pid, parent, executable path, name and CPU ticks (user and system) so far. */
export function processes() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      // After the name: state, ppid, ... utime (the 12th from here) and stime (the 13th).
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      let exe = '';
      try {
        exe = readlinkSync(`/proc/${entry}/exe`);
      } catch {
        // another user's process, or already gone
      }
      const ticks = Number(fields[11]) + Number(fields[12]);
      found.push({ pid: Number(entry), parent: Number(fields[1]), exe, name, ticks });
    } catch {
      // ended while listed
    }
  }
  return found;
}

/** Whether the process draws on the given X display (other sessions may run the same program). */
function onDisplay(pid, display) {
  try {
    return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`DISPLAY=${display}`);
  } catch {
    return false;
  }
}

/**
 * The one program started from `path` running on this session's display, and every process
 * below it, by pid.
 */
export function programTree(path) {
  const all = processes();
  const display = process.env.DISPLAY;
  const roots = all.filter(
    (p) => p.exe === path && (display === undefined || onDisplay(p.pid, display)),
  );
  if (roots.length !== 1) throw new Error(`expected one running ${path}, found ${roots.length}`);
  const members = new Map([[roots[0].pid, roots[0]]]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) {
      if (members.has(p.parent) && !members.has(p.pid)) {
        members.set(p.pid, p);
        grew = true;
      }
    }
  }
  return members;
}
