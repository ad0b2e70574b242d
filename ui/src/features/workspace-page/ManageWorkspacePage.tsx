import { EmptyState } from '../../components/EmptyState';
import { Button } from '../../components/Button';

// Placeholder until the workspace page is built.
export default function ManageWorkspacePage({ section, onClose }: { section: 'environments' | 'git' | null; onClose: () => void }) {
  return (
    <section className="page-placeholder" role="region" aria-label="Manage Workspace">
      <EmptyState title="Manage Workspace" actions={<Button onClick={onClose}>Close</Button>}>
        The workspace page{section ? ` (${section === 'git' ? 'Git' : 'Environments'})` : ''} is not built yet.
      </EmptyState>
    </section>
  );
}
