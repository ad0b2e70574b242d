import { insideApplication } from '../../bridge/ipc';
import { desktopAPI } from '../../bridge/desktopApi';

export const GIT_DETECTED = 'Git detected successfully.';
export const GIT_NOT_FOUND = 'Git executable not found in system PATH.';

/** The git found by the native detection, or null (also when it cannot be asked). */
export async function detectGitPath(): Promise<string | null> {
  if (!insideApplication()) return null;
  try {
    const answer = (await desktopAPI.gitDetectPath()) as { ok?: boolean; data?: unknown } | null;
    return answer?.ok && typeof answer.data === 'string' && answer.data ? answer.data : null;
  } catch {
    return null;
  }
}
