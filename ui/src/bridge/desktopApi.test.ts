import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { artifactReadSliceOpts, desktopAPI } from './desktopApi';
import type { ShellIpc } from './ipc';

type Global = { window?: { __TOLVEK_IPC__?: ShellIpc } };
const g = globalThis as unknown as Global;

function fakeShell() {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const handlers = new Map<string, Set<(p: unknown) => void>>();
  const ipc: ShellIpc = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return { ok: true };
    }),
    listen: vi.fn((event: string, h: (p: unknown) => void) => {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(h);
      return () => set.delete(h);
    }),
    startDragging: vi.fn(async () => null),
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload));
  return { ipc, calls, emit, handlers };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('desktopAPI shape', () => {
  it('has the 73 methods', () => {
    const methods = Object.entries(desktopAPI).filter(([, v]) => typeof v === 'function');
    expect(methods).toHaveLength(73);
  });
});

describe('artifactReadSlice argument shaping', () => {
  it.each([
    [{ artifactId: 'a', offset: 4, length: 10 }, { artifactId: 'a', start: 4, end: 14 }],
    [{ artifactId: 'a', start: 2, end: 3, offset: 9 }, { artifactId: 'a', start: 2, end: 3 }],
    [{ artifactId: 'a' }, { artifactId: 'a', start: 0, end: 0 }],
    [{ artifactId: 'a', start: 5, length: 3 }, { artifactId: 'a', start: 5, end: 8 }],
    [{ artifactId: 'a', offset: 0, end: 7, encoding: 'base64' }, { artifactId: 'a', start: 0, end: 7, encoding: 'base64' }],
  ])('%j', (input, expected) => {
    expect(artifactReadSliceOpts(input)).toEqual({ encoding: undefined, ...expected });
  });
});

describe('inside the application', () => {
  let shell: ReturnType<typeof fakeShell>;
  beforeEach(() => {
    shell = fakeShell();
    g.window = { __TOLVEK_IPC__: shell.ipc };
  });
  afterEach(() => {
    delete g.window;
  });

  it('sends one argument object under the command names', async () => {
    await desktopAPI.selectFolder();
    await desktopAPI.popupMenu('File', 1, 2.5);
    await desktopAPI.oauth2Authorize({ authorizationUrl: 'https://a/x', redirectUri: 'https://b/cb' });
    await desktopAPI.artifactReadSlice({ artifactId: 'id', offset: 4, length: 10 });
    await desktopAPI.getSystemTheme();
    expect(shell.calls).toEqual([
      { cmd: 'select_folder', args: { title: undefined, defaultPath: undefined } },
      { cmd: 'popup_menu', args: { menuLabel: 'File', x: 1, y: 2.5 } },
      { cmd: 'oauth2_authorize', args: { authorizationUrl: 'https://a/x', redirectUri: 'https://b/cb' } },
      { cmd: 'artifact_read_slice', args: { opts: { artifactId: 'id', start: 4, end: 14, encoding: undefined } } },
      { cmd: 'get_system_theme', args: {} },
    ]);
    // Objects pass through untouched.
    const payload = { url: 'x', extra: [1] };
    await desktopAPI.sendRequest(payload);
    expect(shell.calls.at(-1)!.args.payload).toBe(payload);
  });

  it('sends the git folder batch commands their folder and paths', async () => {
    await desktopAPI.gitScanDir('/s');
    await desktopAPI.gitWriteFiles('/s', ['a.json'], ['{}']);
    await desktopAPI.gitReadFiles('/s', ['a.json', 'b.json']);
    expect(shell.calls).toEqual([
      { cmd: 'git_scan_dir', args: { dirPath: '/s' } },
      { cmd: 'git_write_files', args: { repoPath: '/s', paths: ['a.json'], contents: ['{}'] } },
      { cmd: 'git_read_files', args: { repoPath: '/s', paths: ['a.json', 'b.json'] } },
    ]);
  });

  it('rejects with the native text unchanged', async () => {
    shell.ipc.invoke = vi.fn(async () => {
      throw 'Command x not found';
    });
    await expect(desktopAPI.getSystemTheme()).rejects.toBe('Command x not found');
  });

  it('delivers payloads alone and unsubscribes, also before the subscription completed', async () => {
    const seen: unknown[] = [];
    const off = desktopAPI.onMenuImport((p) => seen.push(p));
    const early = desktopAPI.onMenuAbout(() => seen.push('about'));
    early(); // before the asynchronous subscription completed
    await flush();
    shell.emit('menu:import', null);
    shell.emit('menu:about', null);
    expect(seen).toEqual([null]);
    off();
    off(); // twice: no error, nothing left
    shell.emit('menu:import', null);
    expect(seen).toEqual([null]);
    expect(shell.handlers.get('menu:import')!.size).toBe(0);
    expect(shell.handlers.get('menu:about')!.size).toBe(0);
  });
});

describe('outside the application', () => {
  it('rejects every command and never calls handlers', async () => {
    delete g.window;
    await expect(desktopAPI.getSystemTheme()).rejects.toThrow(/only available inside/);
    await expect(desktopAPI.startDragging()).rejects.toThrow(/only available inside/);
    const handler = vi.fn();
    const off = desktopAPI.onSystemAppearanceChanged(handler);
    expect(typeof off).toBe('function');
    await flush();
    off();
    expect(handler).not.toHaveBeenCalled();
  });
});
