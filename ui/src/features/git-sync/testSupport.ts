// Test stand-in for the native git and file commands: node's own file and process calls, so every
// path the sync builds is exercised on a real disk with real git.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, unlinkSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

const ok = (data?: unknown) => ({ ok: true, data });
const fail = (e: unknown) => ({ ok: false, error: e instanceof Error ? e.message : String(e) });

export function nativeStandIn() {
  return {
    gitExecute: async (args: string[], o: { workingDir?: string; gitPath?: string }) => {
      // As the native command: only the working folder is home-expanded, never an argument.
      const cwd = o.workingDir?.replace(/^~(?=\/|$)/, process.env.HOME ?? '~');
      const r = spawnSync(o.gitPath ?? 'git', args, { cwd, encoding: 'utf8' });
      if (r.error) return fail(r.error);
      return ok({ success: r.status === 0, stdout: r.stdout, stderr: r.stderr, exit_code: r.status });
    },
    gitStatus: async (folder: string, gitPath?: string) => {
      const r = spawnSync(gitPath ?? 'git', ['status', '--porcelain', '-uall'], { cwd: folder, encoding: 'utf8' });
      if (r.error) return fail(r.error);
      return ok({ success: r.status === 0, stdout: r.stdout, stderr: r.stderr, exit_code: r.status });
    },
    gitCheckAvailable: async (p: string) => ok(spawnSync(p, ['--version']).status === 0),
    gitDirExists: async (p: string) => {
      const full = p.replace(/^~(?=\/|$)/, process.env.HOME ?? '~');
      return ok(existsSync(full) && statSync(full).isDirectory());
    },
    gitCreateDir: async (p: string) => {
      try {
        mkdirSync(p, { recursive: true });
        return ok();
      } catch (e) {
        return fail(e);
      }
    },
    gitWriteFile: async (p: string, text: string) => {
      mkdirSync(dirname(p), { recursive: true });
      writeFileSync(p, text);
      return ok();
    },
    gitReadFile: async (p: string) => {
      try {
        return ok(readFileSync(p, 'utf8'));
      } catch (e) {
        return fail(e);
      }
    },
    gitListDir: async (p: string) => {
      try {
        return ok(readdirSync(p));
      } catch (e) {
        return fail(e);
      }
    },
    gitDeleteFile: async (p: string) => {
      unlinkSync(p);
      return ok();
    },
  };
}

export function listFiles(root: string): string[] {
  const out: string[] = [];
  const walk = (d: string) => {
    for (const n of readdirSync(d)) {
      if (n === '.git') continue;
      const p = join(d, n);
      if (statSync(p).isDirectory()) walk(p);
      else out.push(relative(root, p));
    }
  };
  walk(root);
  return out.sort();
}

