// Typed wrappers over the native git and file commands; each turns an `ok` false answer into an error.
export interface GitRunResult {
  success: boolean;
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

type Answer = { ok?: boolean; data?: unknown; error?: string } | null | undefined;
const api = () => window.desktopAPI as unknown as Record<string, (...a: unknown[]) => Promise<Answer>>;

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
