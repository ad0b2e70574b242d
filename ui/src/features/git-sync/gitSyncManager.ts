// Mirrors the workspace into a folder as JSON files. Never commits, pushes or pulls.
import type { Collection, Environment, GitConfig, Workspace } from '../../model/types';
import { mergeGitConfig } from '../../model/defaults';
import { canonical, exportedEnvironments, fileText, GITATTRIBUTES_TEXT, GITIGNORE_TEXT, manifest, planCollections, planEnvironments, withoutUpdatedAt } from './layout';
import { joinPath, staysInside } from './safeNames';
import { gitCheckAvailable, gitCreateDir, gitDeleteFile, gitDirExists, gitExecute, gitListDir, gitReadFile, gitWriteFile } from './gitNative';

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

/** git's object id of a blob holding `text` (SHA-1 over "blob <bytes>\0" and the UTF-8 bytes). */
export async function blobHash(text: string): Promise<string> {
  const body = new TextEncoder().encode(text);
  const head = new TextEncoder().encode(`blob ${body.length}\0`);
  const all = new Uint8Array(head.length + body.length);
  all.set(head);
  all.set(body, head.length);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-1', all));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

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
  /** Relative path → the blob hash and text of what was last written or read there. */
  private known = new Map<string, { hash: string; text: string }>();
  private knownRoot: string | null = null;

  constructor(private host: SyncHost) {}

  private log(level: 'debug' | 'error', ...parts: unknown[]) {
    if (this.host.log) this.host.log(level, ...parts);
    else if (level === 'error') console.error(...parts);
    else console.debug(...parts);
  }

  get localRepoPath(): string | null {
    return this.config?.localRepoPath ?? null;
  }

  async initializeFromSettings(): Promise<boolean> {
    this.isExporting = false;
    try {
      const config = configFromWorkspace(this.host.workspace());
      if (!config) {
        this.config = null;
        return false;
      }
      if (!(await gitCheckAvailable(config.gitPath))) {
        this.log('error', 'Git is not available at:', config.gitPath);
        this.config = null;
        return false;
      }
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
      if ((await gitDirExists(folder)) && (await gitDirExists(joinPath(folder, '.git')))) return { success: true, message: 'Local repository ready', repoPath: folder };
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
   * The git blob hash of every file as it is on disk now, one git call per 2,000 files; null when git
   * cannot say (the export then reads every file).
   */
  private async worktreeHashes(root: string, files: string[]): Promise<Map<string, string> | null> {
    const out = new Map<string, string>();
    try {
      for (let i = 0; i < files.length; i += 2000) {
        const chunk = files.slice(i, i + 2000);
        const r = await gitExecute(['hash-object', '--no-filters', '--', ...chunk], { workingDir: root, gitPath: this.config?.gitPath });
        const lines = r.stdout.split('\n').filter(Boolean);
        if (!r.success || lines.length !== chunk.length) return null;
        chunk.forEach((f, j) => out.set(f, lines[j].trim()));
      }
    } catch {
      return null;
    }
    return out;
  }

  /**
   * Id → relative path of every JSON file below the two record folders (first file per id wins),
   * and each file's text. A file whose bytes are what this manager last wrote or read there (same
   * blob hash) is not read again.
   */
  private async readRecords(root: string, ids: Map<string, string>, texts: Map<string, string>): Promise<string[]> {
    if (this.knownRoot !== root) {
      this.known = new Map();
      this.knownRoot = root;
    }
    const files: string[] = [];
    await this.listJson(root, 'collections', files);
    await this.listJson(root, 'environments', files);
    const hashes = files.length ? await this.worktreeHashes(root, files) : new Map<string, string>();
    for (const rel of files) {
      const hash = hashes?.get(rel);
      const seen = this.known.get(rel);
      let text: string;
      if (hash && seen && seen.hash === hash) text = seen.text;
      else {
        try {
          text = await gitReadFile(joinPath(root, rel));
        } catch {
          continue;
        }
        if (hash) this.known.set(rel, { hash, text });
        else this.known.delete(rel);
      }
      texts.set(rel, text);
      try {
        const data = JSON.parse(text);
        if (data && typeof data.id === 'string' && data.id && !ids.has(data.id)) ids.set(data.id, rel);
      } catch {
        /* unreadable files are not part of the map */
      }
    }
    return files;
  }

  private async listJson(root: string, rel: string, into: string[]): Promise<void> {
    for (const name of await gitListDir(joinPath(root, rel))) {
      const child = `${rel}/${name}`;
      if (name.endsWith('.json')) into.push(child);
      else await this.listJson(root, child, into);
    }
  }

  private async writeIfChanged(root: string, rel: string, record: unknown, written: string[], texts: Map<string, string>, kind?: string): Promise<void> {
    if (!staysInside(rel)) throw new Error(`Refusing a path outside the sync folder: ${rel}`);
    const path = joinPath(root, rel);
    const text = fileText(withoutUpdatedAt(record));
    try {
      const current = texts.get(rel) ?? (await gitReadFile(path));
      // The same text is the same record; anything else is compared as data, so key order or
      // spacing written by another tool is no change.
      if (current === text) return;
      const old = withoutUpdatedAt(JSON.parse(current));
      // Each clone files the collections under its own workspace id; that alone is no change, so
      // teammates in workspaces of other ids do not rewrite each other's files.
      const mine = kind === 'collection' && old && typeof old === 'object' ? { ...(record as object), workspaceId: (old as { workspaceId?: unknown }).workspaceId } : record;
      if (canonical(old) === canonical(withoutUpdatedAt(mine))) return;
    } catch {
      /* missing or not JSON: write it */
    }
    await gitWriteFile(path, text);
    written.push(rel);
    this.known.set(rel, { hash: await blobHash(text), text });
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
      const ws = this.host.workspace();
      const collections = await this.host.collections();
      const envs = exportedEnvironments(this.host.environments(), ws?.id ?? 'ws-default');
      const ids = new Map<string, string>();
      const texts = new Map<string, string>();
      // Every JSON file found; the paths follow the moves below, so the stale ones are known without a second walk.
      const existing = await this.readRecords(root, ids, texts);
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
        await this.writeIfChanged(root, f.rel, f.record, written, texts, f.kind);
        keep.add(f.rel);
      }
      for (const rel of existing) {
        if (keep.has(rel) || !staysInside(rel)) continue;
        await gitDeleteFile(joinPath(root, rel), root);
        this.known.delete(rel);
      }
      await gitWriteFile(joinPath(root, 'manifest.json'), fileText(manifest(now, collections, envs)));
      written.push('manifest.json');
      // User edits of these two files are kept: they are written only when missing.
      for (const [name, text] of [['.gitignore', GITIGNORE_TEXT], ['.gitattributes', GITATTRIBUTES_TEXT]] as const) {
        try {
          await gitReadFile(joinPath(root, name));
        } catch {
          await gitWriteFile(joinPath(root, name), text);
          written.push(name);
        }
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
