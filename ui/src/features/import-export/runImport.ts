// What one press of "Import" does: everything is read and built first, then the store actions run.
import type { UnknownAction } from '@reduxjs/toolkit';
import type { Collection, Request } from '../../model/types';
import { addFolderTreeToCollection, addRequestToCollection, importCollection } from '../../store';
import { parseCurlCommand } from './curl';
import { localTime, type ImportFormat } from './detect';
import { importOpenApi, type OpenApiOptions } from './importOpenApi';
import { importPostman } from './importPostman';
import { parseOwnExport } from './importOwn';
import type { BuiltDocument } from './buildDocument';

export interface ImportInput {
  text: string;
  format: ImportFormat | null;
  openApi: OpenApiOptions;
  /** The cURL request's name field. */
  curlName: string;
  /** A collection of the active workspace, for a cURL request or an own folder or request export. */
  targetCollectionId: string | null;
  workspaceId: string;
  collections: Collection[];
  now?: number;
  /** An OpenAPI or Postman document already built (off the main thread); else built here. */
  built?: BuiltDocument;
}

export interface ImportPlan {
  actions: UnknownAction[];
  /** The notice shown once the actions ran. */
  message: string;
  /** Things that could not be carried over, for the console. */
  warnings: string[];
}

/** A refusal shown as it stands (not as "Import failed: …"). */
export class ImportRefusal extends Error {}

/** The name offered for a cURL request: the path of an address with variables, else its last segment or host. */
export function suggestCurlName(url: string): string {
  if (!url) return '';
  if (url.includes('{{') && url.includes('}}')) {
    const head = url.split(/[?#]/)[0].replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '');
    return head.startsWith('/') ? head : `/${head}`;
  }
  try {
    const u = new URL(url);
    const segments = u.pathname.split('/').filter(Boolean);
    return segments.length ? decodeURIComponent(segments[segments.length - 1]) : u.hostname;
  } catch {
    return url;
  }
}

const quoted = (name: string) => `"${name}"`;

export function planImport(input: ImportInput): ImportPlan {
  if (!input.text.trim()) throw new ImportRefusal('Import data cannot be empty.');
  if (!input.format) throw new ImportRefusal('Could not detect format. Please select a format manually.');
  const now = input.now ?? Date.now();
  const target = input.targetCollectionId ? input.collections.find((c) => c.id === input.targetCollectionId) : undefined;
  const targetName = target?.name ?? 'selected collection';
  const whole = (collection: Collection, warnings: string[] = []): ImportPlan => {
    const c = { ...collection, workspaceId: input.workspaceId };
    return { actions: [importCollection(c)], message: `Imported ${quoted(c.name)}.`, warnings };
  };

  switch (input.format) {
    case 'curl': {
      const parsed = parseCurlCommand(input.text);
      const request: Request = {
        id: `req-${now}`,
        name: input.curlName.trim() || parsed.url || 'Imported cURL',
        method: parsed.method || 'GET',
        url: parsed.url,
        params: parsed.params,
        headers: parsed.headers,
        body: parsed.body ?? { type: 'none' },
      };
      if (input.targetCollectionId)
        return {
          actions: [addRequestToCollection({ collectionId: input.targetCollectionId, request })],
          message: `Imported request into ${quoted(targetName)}.`,
          warnings: [],
        };
      return whole({ id: `coll-${now}`, name: `cURL Import - ${localTime()}`, workspaceId: input.workspaceId, requests: [request], folders: [] });
    }
    case 'openapi':
      return input.built ? whole(input.built.collection) : whole(importOpenApi(input.text, input.openApi));
    case 'postman': {
      const { collection, warnings } = input.built ?? importPostman(input.text);
      return whole(collection, warnings);
    }
    case 'tolvek': {
      const own = parseOwnExport(input.text);
      if (own.kind === 'collection') return whole(own.collection);
      if (own.kind === 'folder') {
        if (input.targetCollectionId)
          return {
            actions: [addFolderTreeToCollection({ collectionId: input.targetCollectionId, folder: own.folder })],
            message: `Imported folder into ${quoted(targetName)}.`,
            warnings: [],
          };
        return whole({ id: `coll-${now}`, name: `Imported - ${own.folder.name}`, workspaceId: input.workspaceId, requests: [], folders: [own.folder] });
      }
      if (input.targetCollectionId)
        return {
          actions: [addRequestToCollection({ collectionId: input.targetCollectionId, request: own.request })],
          message: `Imported request into ${quoted(targetName)}.`,
          warnings: [],
        };
      return whole({
        id: `coll-${now}`,
        name: `Imported - ${own.request.name}`,
        workspaceId: input.workspaceId,
        requests: [own.request],
        folders: [],
        variables: own.variables,
      });
    }
  }
}
