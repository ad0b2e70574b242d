// Mirrors the workspace into a folder as JSON files. Never commits, pushes or pulls.
import type { Collection, Environment, GitConfig, Workspace } from '../../model/types';
import { mergeGitConfig } from '../../model/defaults';
import { canonical, exportedEnvironments, fileText, GITATTRIBUTES_TEXT, GITIGNORE_TEXT, manifest, planCollections, planEnvironments, withoutUpdatedAt, type PlannedFile } from './layout';
import { joinPath, staysInside } from './safeNames';
import { gitCheckAvailable, gitCreateDir, gitDeleteFile, gitDirExists, gitExecute, gitListDir, gitReadFile, gitReadFiles, gitScanDir, gitWriteFile, gitWriteFiles, FILE_BATCH } from './gitNative';

export const DEFAULT_SYNC_FOLDER = '~/.tolvek-data';
const US = '\u001f';

export interface SyncConfig {
  remoteUrl?: string;
  branch: string;
  gitPath: string;
  localRepoPath: string;
}

/** What an export reads from the program and how it reports back. */
export interface SyncHost {
  workspace(): Workspace | undefined;
  collections(): Promise<Collection[]> | Collection[];
  environments(): Environment[];
  setGitConfig(changes: Partial<GitConfig>): void;
  /** Reads a later export found in the folder into the program (the export runs after it). */
  importNewer?(folder: string): Promise<void>;
  log?(level: 'debug' | 'error', ...parts: unknown[]): void;
}

export interface SetupResult {
  success: boolean;
  message: string;
  repoPath?: string;
  error?: string;
  emptyRepo?: boolean;
}

export interface Commit {
  hash: string;
  message: string;
  author: string;
  date: string;
}

export interface ExportOutcome {
  ok: boolean;
  error?: string;
  written: string[];
  skipped?: boolean;
}

export function configFromWorkspace(ws: Workspace | undefined): SyncConfig | null {
  const cfg = mergeGitConfig(ws?.gitConfig, {});
  if (!cfg.enabled) return null;
  const folder = cfg.localRepoPath.trim() || DEFAULT_SYNC_FOLDER;
  const out: SyncConfig = { branch: cfg.branch || 'main', gitPath: cfg.gitPath || 'git', localRepoPath: folder };
  if (cfg.remoteUrl.trim()) out.remoteUrl = cfg.remoteUrl.trim();
  return out;
}

/** git status lines that mean edits on disk: M or D in either column. */
export function hasLocalEdits(porcelain: string): boolean {
  return porcelain.split('\n').some((line) => /^[MD]/.test(line) || /^.[MD]/.test(line));
}

/** Native calls of an export in flight at once: the bridge answers them in parallel. */
const IN_FLIGHT = 8;

/** Runs `fn` over `items`, a few at a time; the first failure stops the rest and is thrown. */
async function inPool<T>(items: readonly T[], fn: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | null = null;
  const worker = async () => {
    while (!failure && next < items.length) {
      const item = items[next++];
      try {
        await fn(item);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(IN_FLIGHT, items.length) }, worker));
  if (failure) throw (failure as { error: unknown }).error;
}

/** What the manager last wrote or read at a path. */
interface Seen {
  text: string;
  /** The record id the text holds (null: none). */
  id: string | null;
  /** The file's stamp when it was read or written (none: read it again next time). */
  stamp?: string;
}

const idIn = (text: string): string | null => {
  try {
    const data = JSON.parse(text);
    return data && typeof data.id === 'string' && data.id ? data.id : null;
  } catch {
    return null;
  }
};

export function parseCommits(stdout: string): Commit[] {
  return stdout
    .split('\n')
    .filter((l) => l.trim())
    .map((l) => {
      const [hash = '', message = '', author = '', date = ''] = l.split(US);
      return { hash, message, author, date };
    });
}

export class GitSyncManager {
  config: SyncConfig | null = null;
  isExporting = false;
  /** Relative path → what was last written or read there. */
  private known = new Map<string, Seen>();
  private knownRoot: string | null = null;
  /** The git path found to run; the automatic exports do not start git again to ask. */
  private gitChecked: string | null = null;
  // The folder's export the user chose to skip on the focus notice: the next export writes over it.
  private skippedDiskSync: number | null = null;

  constructor(private host: SyncHost) {}

  private log(level: 'debug' | 'error', ...parts: unknown[]) {
    if (this.host.log) this.host.log(level, ...parts);
    else if (level === 'error') console.error(...parts);
    else console.debug(...parts);
  }

  get localRepoPath(): string | null {
    return this.config?.localRepoPath ?? null;
  }

  /** `reuseCheck`: a git path found to run before is not tried again (the automatic runs). */
  async initializeFromSettings(reuseCheck = false): Promise<boolean> {
    this.isExporting = false;
    try {
      const config = configFromWorkspace(this.host.workspace());
      if (!config) {
        this.config = null;
        return false;
      }
      if (!(reuseCheck && this.gitChecked === config.gitPath) && !(await gitCheckAvailable(config.gitPath))) {
        this.log('error', 'Git is not available at:', config.gitPath);
        this.config = null;
        this.gitChecked = null;
        return false;
      }
      this.gitChecked = config.gitPath;
      this.config = config;
      return true;
    } catch (e) {
      this.log('error', 'Error initializing git repo manager:', e);
      this.config = null;
      return false;
    }
  }

  async setupLocalRepo(): Promise<SetupResult> {
    const c = this.config;
    if (!c) return { success: false, message: 'Git sync not configured', error: 'Configuration missing' };
    try {
      const folder = c.localRepoPath;
      // A repository inside means the folder is there too: one question instead of two.
      if (await gitDirExists(joinPath(folder, '.git'))) return { success: true, message: 'Local repository ready', repoPath: folder };
      if (!c.remoteUrl) {
        await gitCreateDir(folder);
        // The new repository starts on the branch the settings name.
        const r = await gitExecute(['init', `--initial-branch=${c.branch}`], { workingDir: folder, gitPath: c.gitPath });
        if (!r.success) return { success: false, message: 'Failed to initialize git repository', error: r.stderr };
        this.host.setGitConfig({ localRepoPath: folder });
        return { success: true, message: 'Local git repository initialized', repoPath: folder };
      }
      // "--" keeps a URL or folder starting with "-" from being read as an option. git gets its
      // arguments as they are, so a target under "~" is given relative to the home folder, which
      // the working folder expands.
      const home = folder === '~' || folder.startsWith('~/');
      const target = home ? folder.slice(2) || '.' : folder;
      const r = await gitExecute(['clone', '--branch', c.branch, '--', c.remoteUrl, target], home ? { gitPath: c.gitPath, workingDir: '~' } : { gitPath: c.gitPath });
      if (!r.success) {
        const err = r.stderr;
        if ((err.includes('Remote branch') && err.includes('not found in upstream')) || err.includes('does not exist')) {
          return { success: false, message: `Repository is empty or branch '${c.branch}' does not exist`, error: err, emptyRepo: true };
        }
        return { success: false, message: 'Failed to clone repository', error: err };
      }
      this.host.setGitConfig({ localRepoPath: folder });
      return { success: true, message: 'Repository cloned successfully', repoPath: folder };
    } catch (e) {
      return { success: false, message: 'Error setting up local repository', error: e instanceof Error ? e.message : String(e) };
    }
  }

  /**
   * Id → relative path of every JSON file below the two record folders (first file per id wins),
   * and each file's text. One scan gives every file's stamp; a file whose stamp is the one it had
   * when this manager last wrote or read it is not read again. Answers the record files found and
   * every path the scan saw (null when the scan failed and the folders were walked instead).
   */
  private async readRecords(root: string, ids: Map<string, string>, texts: Map<string, string>): Promise<{ files: string[]; present: Set<string> | null }> {
    if (this.knownRoot !== root) {
      this.known = new Map();
      this.knownRoot = root;
    }
    const scan = await gitScanDir(root);
    const stamps = new Map(scan?.map((f) => [f.rel, f] as const));
    let files: string[];
    if (scan) {
      const inside = (top: string) => scan.filter((f) => f.rel.startsWith(`${top}/`) && f.rel.endsWith('.json')).map((f) => f.rel);
      files = [...inside('collections'), ...inside('environments')];
    } else {
      files = [];
      await this.listJson(root, 'collections', files);
      await this.listJson(root, 'environments', files);
    }
    const toRead: string[] = [];
    for (const rel of files) {
      const st = stamps.get(rel);
      const seen = this.known.get(rel);
      if (seen && st && seen.stamp === st.stamp) texts.set(rel, seen.text);
      else toRead.push(rel);
    }
    const batches: string[][] = [];
    for (let i = 0; i < toRead.length; i += FILE_BATCH) batches.push(toRead.slice(i, i + FILE_BATCH));
    await inPool(batches, async (batch) => {
      const read = await gitReadFiles(root, batch);
      batch.forEach((rel, i) => {
        const text = read[i];
        if (text === null) {
          this.known.delete(rel);
          return;
        }
        texts.set(rel, text);
        this.known.set(rel, { text, id: idIn(text), stamp: stamps.get(rel)?.stamp });
      });
    });
    for (const rel of files) {
      const id = texts.has(rel) ? this.known.get(rel)?.id : null;
      if (id && !ids.has(id)) ids.set(id, rel);
    }
    return { files, present: scan ? new Set(stamps.keys()) : null };
  }

  private async listJson(root: string, rel: string, into: string[]): Promise<void> {
    for (const name of await gitListDir(joinPath(root, rel))) {
      if (name === '.git') continue;
      const child = `${rel}/${name}`;
      if (name.endsWith('.json')) into.push(child);
      else await this.listJson(root, child, into);
    }
  }

  /** Whether the planned file says something else than the folder holds (missing counts). */
  private differs(f: PlannedFile, texts: Map<string, string>): boolean {
    if (!staysInside(f.rel)) throw new Error(`Refusing a path outside the sync folder: ${f.rel}`);
    const current = texts.get(f.rel);
    if (current === undefined) return true;
    // The same text is the same record; anything else is compared as data, so key order or
    // spacing written by another tool is no change.
    const text = f.text;
    if (current === text) return false;
    try {
      const old = withoutUpdatedAt(JSON.parse(current));
      // Each clone files the collections under its own workspace id; that alone is no change, so
      // teammates in workspaces of other ids do not rewrite each other's files.
      const mine = f.kind === 'collection' && old && typeof old === 'object' ? { ...(f.record as object), workspaceId: (old as { workspaceId?: unknown }).workspaceId } : f.record;
      return canonical(old) !== canonical(withoutUpdatedAt(mine));
    } catch {
      return true;
    }
  }

  /** Writes the files a batch per call; those written are added to `written` even when one fails. */
  private async writeAll(root: string, files: PlannedFile[], written: Set<PlannedFile>): Promise<void> {
    const batches: PlannedFile[][] = [];
    for (let i = 0; i < files.length; i += FILE_BATCH) batches.push(files.slice(i, i + FILE_BATCH));
    let failure: string | null = null;
    await inPool(batches, async (batch) => {
      const answers = await gitWriteFiles(
        root,
        batch.map((f) => ({ rel: f.rel, text: f.text })),
      );
      batch.forEach((f, i) => {
        const a = answers[i];
        if ('error' in a) {
          failure ??= `${f.rel}: ${a.error}`;
          this.known.delete(f.rel);
          return;
        }
        this.known.set(f.rel, { text: f.text, id: f.id, stamp: a.stamp });
        written.add(f);
      });
    });
    if (failure) throw new Error(`Failed to write ${failure}`);
  }

  /** True when git moved it. */
  private async move(root: string, from: string, to: string, moved: Set<string>): Promise<boolean> {
    if (moved.has(from) || from === to || !staysInside(from) || !staysInside(to)) return false;
    moved.add(from);
    const r = await gitExecute(['mv', '--', from, to], { workingDir: root, gitPath: this.config?.gitPath });
    if (!r.success) this.log('debug', `[Git] git mv skipped (not tracked): ${from} → ${to}: ${r.stderr}`);
    return r.success;
  }

  /** One export at a time; a call while one runs, or before setup, does nothing. */
  async exportFiles(now = Date.now()): Promise<ExportOutcome> {
    if (this.isExporting || !this.config) return { ok: true, written: [], skipped: true };
    this.isExporting = true;
    const written: string[] = [];
    try {
      const setup = await this.setupLocalRepo();
      if (!setup.success) return { ok: false, error: setup.error ? `${setup.message}: ${setup.error}` : setup.message, written };
      const root = this.config.localRepoPath;
      const ids = new Map<string, string>();
      const texts = new Map<string, string>();
      // Every JSON file found; the paths follow the moves below, so the stale ones are known without a second walk.
      const [{ files: existing, present }, diskSync] = await Promise.all([this.readRecords(root, ids, texts), this.getDiskManifestLastSync()]);
      // The folder holds a later export than this program's last sync (a pull, a fresh clone): it is
      // read in first, so this export never overwrites or deletes what it brought.
      if (diskSync !== null && diskSync > mergeGitConfig(this.host.workspace()?.gitConfig, {}).lastSync && diskSync !== this.skippedDiskSync) {
        const status = await gitExecute(['status', '--porcelain', '-uall'], { workingDir: root, gitPath: this.config.gitPath });
        if (!this.host.importNewer || !status.success || hasLocalEdits(status.stdout)) {
          return { ok: false, error: 'Files updated on disk: import them before exporting', written };
        }
        await this.host.importNewer(root);
      }
      const ws = this.host.workspace();
      const collections = await this.host.collections();
      const envs = exportedEnvironments(this.host.environments(), ws?.id ?? 'ws-default');
      // A move carries the file's text to its new path (and drops what the old path held).
      const moveText = (from: string, to: string) => {
        for (const map of [texts, this.known] as Map<string, unknown>[]) {
          for (const [p, t] of [...map]) {
            if (p === from || p.startsWith(`${from}/`)) {
              map.delete(p);
              map.set(to + p.slice(from.length), t);
            }
          }
        }
        existing.forEach((p, i) => {
          if (p === from || p.startsWith(`${from}/`)) existing[i] = to + p.slice(from.length);
        });
      };
      const moved = new Set<string>();
      const keep = new Set<string>();
      const changed: PlannedFile[] = [];
      const files = [...planCollections(collections), ...planEnvironments(envs)];
      for (const f of files) {
        const old = ids.get(f.id);
        if (old && old !== f.rel) {
          if (f.dir && old.endsWith(f.kind === 'collection' ? '/collection.json' : '/folder.json')) {
            const oldDir = old.slice(0, old.lastIndexOf('/'));
            if (oldDir !== f.dir && !(await gitDirExists(joinPath(root, f.dir)))) {
              if (await this.move(root, oldDir, f.dir, moved)) moveText(oldDir, f.dir);
              // Everything under the moved directory now has a new path.
              for (const [id, p] of ids) if (p.startsWith(`${oldDir}/`)) ids.set(id, f.dir + p.slice(oldDir.length));
            }
          } else if (!f.dir) {
            if (await this.move(root, old, f.rel, moved)) moveText(old, f.rel);
          }
        }
        if (this.differs(f, texts)) changed.push(f);
        keep.add(f.rel);
      }
      const done = new Set<PlannedFile>();
      try {
        await this.writeAll(root, changed, done);
      } finally {
        for (const f of changed) if (done.has(f)) written.push(f.rel);
      }
      const stale = existing.filter((rel) => !keep.has(rel) && staysInside(rel));
      await inPool(stale, async (rel) => {
        await gitDeleteFile(joinPath(root, rel), root);
        this.known.delete(rel);
      });
      await gitWriteFile(joinPath(root, 'manifest.json'), fileText(manifest(now, collections, envs)));
      written.push('manifest.json');
      // User edits of these two files are kept: they are written only when missing.
      for (const [name, text] of [['.gitignore', GITIGNORE_TEXT], ['.gitattributes', GITATTRIBUTES_TEXT]] as const) {
        if (present?.has(name)) continue;
        if (!present) {
          try {
            await gitReadFile(joinPath(root, name));
            continue;
          } catch {
            /* missing: written below */
          }
        }
        await gitWriteFile(joinPath(root, name), text);
        written.push(name);
      }
      this.host.setGitConfig({ lastSync: now });
      return { ok: true, written };
    } catch (e) {
      this.log('error', '[Git] File export failed:', e);
      return { ok: false, error: e instanceof Error ? e.message : String(e), written };
    } finally {
      this.isExporting = false;
    }
  }

  /** "Skip" on the focus notice: the local records stand, so the folder's export at `diskSync` is written over. */
  keepLocalOver(diskSync: number | null) {
    this.skippedDiskSync = diskSync;
  }

  async getDiskManifestLastSync(): Promise<number | null> {
    if (!this.config) return null;
    try {
      const m = JSON.parse(await gitReadFile(joinPath(this.config.localRepoPath, 'manifest.json')));
      return typeof m?.lastSync === 'number' ? m.lastSync : null;
    } catch {
      return null;
    }
  }

  async getRecentCommits(n = 5): Promise<Commit[]> {
    if (!this.config) return [];
    try {
      const r = await gitExecute(['log', `--pretty=format:%h${US}%s${US}%an${US}%ai`, '-n', String(n)], { workingDir: this.config.localRepoPath, gitPath: this.config.gitPath });
      return r.success ? parseCommits(r.stdout) : [];
    } catch {
      return [];
    }
  }

  async getCurrentBranch(): Promise<string | null> {
    if (!this.config) return null;
    try {
      const r = await gitExecute(['branch', '--show-current'], { workingDir: this.config.localRepoPath, gitPath: this.config.gitPath });
      return (r.success && r.stdout.trim()) || null;
    } catch {
      return null;
    }
  }
}
