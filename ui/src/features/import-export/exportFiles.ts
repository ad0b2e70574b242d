// Export files through the save dialog, and the notices that tell how it went.
import type { Collection, Environment, Folder, Request, Workspace } from '../../model/types';
import { saveThroughDialog, type SaveFileRequest } from '../../bridge/saveFile';
import { notify } from '../../components/toast';
import {
  collectionExport,
  environmentFile,
  environmentFileName,
  exportFileName,
  folderExport,
  requestExport,
  toJsonText,
} from './ownExport';
import { generateOpenApi, serialiseSpec, type SpecFormat, type SpecVersion } from './openapi';

export type ExportResult = { success: true; filePath: string } | { success: false; error?: string; canceled?: true };

const JSON_FILTER = [{ name: 'JSON', extensions: ['json'] }];

async function save(req: SaveFileRequest): Promise<ExportResult> {
  try {
    const r = await saveThroughDialog(req);
    if (r.success) return { success: true, filePath: r.filePath ?? req.defaultPath };
    if (r.canceled) return { success: false, canceled: true };
    return { success: false, error: r.error };
  } catch (e) {
    return { success: false, error: e instanceof Error && e.message ? e.message : 'Export failed' };
  }
}

/** Builds the text first, so a failure to build is an export failure too. */
async function saveBuilt(build: () => { content: string; defaultPath: string; filters: SaveFileRequest['filters'] }) {
  let req: SaveFileRequest;
  try {
    req = build();
  } catch (e) {
    return { success: false, error: e instanceof Error && e.message ? e.message : 'Export failed' } as ExportResult;
  }
  return save(req);
}

export const exportCollection = (collection: Collection, workspaces: Workspace[]) =>
  saveBuilt(() => ({
    content: toJsonText(collectionExport(collection, workspaces)),
    defaultPath: exportFileName('collection', collection.name, 'json'),
    filters: JSON_FILTER,
  }));

export const exportFolder = (folder: Folder, collection: Collection, workspaces: Workspace[]) =>
  saveBuilt(() => ({
    content: toJsonText(folderExport(folder, collection, workspaces)),
    defaultPath: exportFileName('folder', folder.name, 'json'),
    filters: JSON_FILTER,
  }));

export const exportRequest = (request: Request, collection: Collection, workspaces: Workspace[]) =>
  saveBuilt(() => ({
    content: toJsonText(requestExport(request, collection, workspaces)),
    defaultPath: exportFileName('request', request.name, 'json'),
    filters: JSON_FILTER,
  }));

export const exportOpenApi = (collection: Collection, format: SpecFormat, version: SpecVersion, specName: string) =>
  saveBuilt(() => ({
    content: serialiseSpec(generateOpenApi(collection, specName, version), format),
    defaultPath: exportFileName('openapi', specName, format),
    filters: format === 'yaml' ? [{ name: 'YAML', extensions: ['yaml'] }] : JSON_FILTER,
  }));

export const exportEnvironment = (env: Environment) =>
  saveBuilt(() => ({ content: toJsonText(environmentFile(env)), defaultPath: environmentFileName(env.name), filters: JSON_FILTER }));

/** "Exported to …", "Export canceled" or "Export failed: …"; `quietCancel` says nothing for a dismissed dialog. */
export function showExportResult(r: ExportResult, quietCancel = false): void {
  if (r.success) notify.success(`Exported to ${r.filePath}`, 3000);
  else if (r.canceled) {
    if (!quietCancel) notify.info('Export canceled', 3000);
  } else notify.error(`Export failed: ${r.error || 'Unknown error'}`, 5000);
}
