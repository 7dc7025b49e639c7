// The status item's menu as a panel sees it: the menu exported over D-Bus (dbusmenu) by the
// program's status item, read and clicked with gdbus on the session bus.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);
const MENU_PATH = '/org/ayatana/NotificationItem/tavro_tray/Menu';

async function gdbus(...args) {
  // Other programs on the bus may never answer a call they do not know.
  const { stdout } = await run('gdbus', ['call', '--session', '--timeout', '2', ...args], {
    timeout: 5_000,
  });
  return stdout;
}

// The bus name that exports our menu, and its entries as [{ id, label }].
export async function statusMenu() {
  const names = await gdbus(
    '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames',
  );
  for (const name of names.match(/:1\.\d+/g) ?? []) {
    let layout;
    try {
      layout = await gdbus(
        '--dest', name, '--object-path', MENU_PATH,
        '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]',
      );
    } catch {
      continue;
    }
    const entries = [...layout.matchAll(/<\((\d+), \{'label': <'([^']*)'>/g)].map((m) => ({
      id: Number(m[1]),
      label: m[2],
    }));
    return { name, entries };
  }
  return null;
}

// Clicks the entry with that label, as a panel does when the student chooses it; `found` is a
// menu read earlier with statusMenu(), which saves looking it up again when timing matters.
export async function clickStatusMenu(label, found = undefined) {
  const menu = found ?? (await statusMenu());
  const entry = menu?.entries.find((e) => e.label === label);
  if (!entry) throw new Error(`no status menu entry "${label}": ${JSON.stringify(menu)}`);
  await gdbus(
    '--dest', menu.name, '--object-path', MENU_PATH,
    '--method', 'com.canonical.dbusmenu.Event', '--', String(entry.id), 'clicked', '<0>', '0',
  );
}
