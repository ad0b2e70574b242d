import { memo } from 'react';
import type { Auth, Collection, Folder } from '../../model/types';
import { MarkdownView } from './MarkdownView';
import { AuthSection } from './AuthSection';
import { EndpointDocs } from './EndpointDocs';
import { ReadinessButton } from './ReadinessButton';
import './docs.css';

const countEndpoints = (f: Folder): number => (f.requests?.length ?? 0) + (f.folders ?? []).reduce((n, s) => n + countEndpoints(s), 0);

function FolderSection({ folder, auth, level }: { folder: Folder; auth?: Auth; level: number }) {
  const Heading = `h${Math.min(6, level)}` as 'h2';
  const n = countEndpoints(folder);
  return (
    <section className="docs-folder" aria-label={folder.name}>
      <Heading className="docs-folder-title">
        {folder.name} <span className="docs-count">{n + (n === 1 ? ' endpoint' : ' endpoints')}</span>
      </Heading>
      {folder.description?.trim() ? <MarkdownView text={folder.description} /> : null}
      {(folder.requests ?? []).map((r) => (
        <EndpointDocs key={r.id} request={r} collectionAuth={auth} level={level + 1} />
      ))}
      {(folder.folders ?? []).map((f) => (
        <FolderSection key={f.id} folder={f} auth={auth} level={level + 1} />
      ))}
    </section>
  );
}

/** The "Docs" section of a collection page. */
export const CollectionDocs = memo(function CollectionDocs({ collection }: { collection: Collection }) {
  const auth = collection.auth;
  const empty = !(collection.requests?.length ?? 0) && !(collection.folders ?? []).some((f) => countEndpoints(f) > 0);
  return (
    <div className="docs-view" aria-label="Collection documentation">
      <header className="docs-header">
        <h2>{collection.name || 'Untitled Collection'}</h2>
        <ReadinessButton collection={collection} />
      </header>
      {collection.description?.trim() ? <MarkdownView text={collection.description} /> : <p className="docs-muted">No description provided for this collection.</p>}
      {auth && auth.type !== 'none' && auth.type !== 'inherit' ? <AuthSection auth={auth} /> : null}
      {empty ? (
        <p className="docs-muted">No endpoints in this collection yet.</p>
      ) : (
        <>
          {(collection.requests ?? []).map((r) => (
            <EndpointDocs key={r.id} request={r} collectionAuth={auth} level={3} />
          ))}
          {(collection.folders ?? []).map((f) => (
            <FolderSection key={f.id} folder={f} auth={auth} level={3} />
          ))}
        </>
      )}
    </div>
  );
});
