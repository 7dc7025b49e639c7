// The GTK save dialog answered with xdotool, as a student would answer it.
import { findWindow, sleep, xdotool } from './x11.mjs';

export const SAVE_DIALOG = '(Neue Ergebnisdatei speichern|Save new result file)';

// Brings a dialog to the keyboard: activation needs a window manager, focus does without.
async function focus(id) {
  try {
    await xdotool('windowactivate', '--sync', id);
  } catch {
    await xdotool('windowfocus', '--sync', id);
  }
  await sleep(300);
}

export async function dialog(title, what) {
  const id = await findWindow(title, { timeoutMs: 20_000 });
  if (!id) throw new Error(`the ${what} dialog did not open`);
  await focus(id);
  return id;
}

export async function gone(id) {
  for (let i = 0; i < 100 && (await exists(id)); ++i) await sleep(100);
}

export async function exists(id) {
  try {
    await xdotool('getwindowname', id);
    return true;
  } catch {
    return false;
  }
}

// Puts a path into the file name field and accepts. The first Return may only take the
// completion GTK offers for an existing file; the next ones accept, and accept GTK's question
// whether to replace an existing file (its default answer).
export async function saveAs(id, path, { keepName = false } = {}) {
  if (keepName) {
    // The suggested name stays; only the folder is put in front of it.
    await xdotool('key', '--clearmodifiers', 'Home');
    await xdotool('type', '--delay', '20', `${path}/`);
  } else {
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '20', path);
  }
  await sleep(500);
  for (let i = 0; i < 4 && (await exists(id)); ++i) {
    await xdotool('key', 'Return');
    await sleep(800);
  }
}
