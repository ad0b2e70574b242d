// Before each test file: a test stands the native side in by putting an object of its own on
// window.desktopAPI (where the page's one bridge object sits in the application); the page's
// modules import that one object, so each of its methods is routed to the test's stand-in when
// the stand-in has that method.
import { desktopAPI } from './desktopApi';

type Methods = Record<string, (...args: unknown[]) => unknown>;
const bridge = desktopAPI as unknown as Methods;

for (const name of Object.keys(bridge)) {
  const own = bridge[name];
  bridge[name] = (...args: unknown[]) => {
    const standIn = (globalThis as { window?: { desktopAPI?: Methods } }).window?.desktopAPI;
    if (standIn && standIn !== bridge && typeof standIn[name] === 'function') return standIn[name](...args);
    return own(...args);
  };
}
