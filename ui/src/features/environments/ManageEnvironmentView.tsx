import { EmptyState } from '../../components/EmptyState';
import { Button } from '../../components/Button';

// Placeholder until the environment manager is built.
export default function ManageEnvironmentView({ onClose }: { onClose: () => void }) {
  return (
    <section className="page-placeholder" role="region" aria-label="Manage Environments">
      <EmptyState title="Environments" actions={<Button onClick={onClose}>Close</Button>}>
        The environment manager is not built yet.
      </EmptyState>
    </section>
  );
}
