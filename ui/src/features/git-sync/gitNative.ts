// Typed wrappers over the native git and file commands; each turns an `ok` false answer into an error.
import { desktopAPI } from '../../bridge/desktopApi';
export interface GitRunResult {
  success: boolean;
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

type Answer = { ok?: boolean; data?: unknown; error?: string } | null | undefined;
const api = () => desktopAPI as unknown as Record<string, (...a: unknown[]) => Promise<Answer>>;

async function must(call: Promise<Answer>, fallback: string): Promise<unknown> {
  const r = await call;
  if (!r || r.ok === false) throw new Error(r?.error || fallback);
  return r.data;
}

export async function gitExecute(args: string[], options: { workingDir?: string; gitPath?: string }): Promise<GitRunResult> {
  const r = await api().gitExecute(args, options);
  if (!r || r.ok === false) throw new Error(r?.error || 'Git command failed');
  const d = (r.data ?? r) as Partial<GitRunResult>;
  return { success: d.success === true, stdout: d.stdout ?? '', stderr: d.stderr ?? '', exit_code: d.exit_code ?? null };
}

export async function gitCheckAvailable(gitPath: string): Promise<boolean> {
  try {
    return (await api().gitCheckAvailable(gitPath))?.data === true;
  } catch {
    return false;
  }
}

export async function gitDirExists(path: string): Promise<boolean> {
  try {
    return (await api().gitDirExists(path))?.data === true;
  } catch {
    return false;
  }
}

export async function gitListDir(path: string): Promise<string[]> {
  try {
    const r = await api().gitListDir(path);
    return r?.ok && Array.isArray(r.data) ? (r.data as string[]) : [];
  } catch {
    return [];
  }
}

/** One file below a scanned folder: its path from there, its size and a stamp that changes with each write. */
export interface ScannedFile {
  rel: string;
  size: number;
  stamp: string;
}

/** Every regular file below `path` (links and `.git` left out), in one call; null when it cannot say. */
export async function gitScanDir(path: string): Promise<ScannedFile[] | null> {
  try {
    const r = await api().gitScanDir(path);
    if (!r?.ok || !Array.isArray(r.data)) return null;
    return (r.data as [string, number, string][]).map(([rel, size, stamp]) => ({ rel, size, stamp }));
  } catch {
    return null;
  }
}

/**
 * Writes several files below `root` (paths relative to it) in one call; each is answered with the
 * size and stamp a scan would give it, or with its error.
 */
export async function gitWriteFiles(root: string, files: readonly { rel: string; text: string }[]): Promise<({ size: number; stamp: string } | { error: string })[]> {
  const data = await must(
    api().gitWriteFiles(
      root,
      files.map((f) => f.rel),
      files.map((f) => f.text),
    ),
    'Failed to write files',
  );
  if (!Array.isArray(data) || data.length !== files.length) throw new Error('Failed to write files');
  return data.map((d) => (Array.isArray(d) ? { size: Number(d[0]), stamp: String(d[1]) } : { error: String((d as { error?: unknown })?.error ?? 'Failed to write file') }));
}

/** Files per batch call: a large workspace goes in a few calls, not one huge one. */
export const FILE_BATCH = 400;

/**
 * Reads several files below `root` (paths relative to it), a batch per call; each answered with
 * its text or null (missing, unreadable, a link). Nothing is read through a link.
 */
export async function gitReadFiles(root: string, rels: readonly string[]): Promise<(string | null)[]> {
  const out: (string | null)[] = [];
  for (let i = 0; i < rels.length; i += FILE_BATCH) {
    const batch = rels.slice(i, i + FILE_BATCH);
    const data = await must(api().gitReadFiles(root, batch), 'Failed to read files');
    if (!Array.isArray(data) || data.length !== batch.length) throw new Error('Failed to read files');
    for (const d of data) out.push(typeof d === 'string' ? d : null);
  }
  return out;
}

export const gitWriteFile = (path: string, text: string) => must(api().gitWriteFile(path, text), 'Failed to write file');
export const gitReadFile = async (path: string) => String(await must(api().gitReadFile(path), 'Failed to read file'));
export const gitCreateDir = (path: string) => must(api().gitCreateDir(path), 'Failed to create directory');
export const gitDeleteFile = (path: string, repo: string) => must(api().gitDeleteFile(path, repo), 'Failed to delete file');

export async function gitStatus(folder: string, gitPath?: string): Promise<GitRunResult> {
  const r = await api().gitStatus(folder, gitPath);
  if (!r || r.ok === false) throw new Error(r?.error || 'Git command failed');
  const d = (r.data ?? r) as Partial<GitRunResult>;
  return { success: d.success === true, stdout: d.stdout ?? '', stderr: d.stderr ?? '', exit_code: d.exit_code ?? null };
}

export async function gitOpenInEditor(path: string): Promise<boolean> {
  const r = await api().gitOpenInEditor(path);
  if (!r || r.ok === false) throw new Error(r?.error || 'Failed to open in editor');
  return r.data !== false;
}
export const gitOpenInVSCode = async (path: string) => (await api().gitOpenInVSCode(path))?.ok === true;
export async function gitDetectVSCode(): Promise<boolean> {
  try {
    const r = await api().gitDetectVSCode();
    return r?.ok === true && r.data === true;
  } catch {
    return false;
  }
}
