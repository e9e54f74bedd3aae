-- Seeded addresses name the devstack server (:old_base); when a later start
-- puts it on another port (:new_base) they follow it. Content addresses live
-- in the tables behind the content views (schema private) on stacks seeded
-- since those views exist, in public on older ones.
select set_config('devstack.old_base', :'old_base', false), set_config('devstack.new_base', :'new_base', false);
do $$
declare
  old_base text := current_setting('devstack.old_base');
  new_base text := current_setting('devstack.new_base');
  target record;
begin
  for target in select * from (values
      ('users', 'profile_image'), ('instructors', 'profile_image'), ('instructors', 'signature_url'),
      ('courses', 'thumbnail_url'), ('chapters', 'video_url'), ('lessons', 'video_url'),
      ('attachments', 'file_url'), ('offers', 'image_url'), ('notifications', 'image_url')) as t(relation, address) loop
    execute format('update %s set %I = $2 || substr(%I, length($1) + 1) where starts_with(%I, $1)',
                   coalesce(to_regclass('private.' || target.relation), ('public.' || target.relation)::regclass),
                   target.address, target.address, target.address)
      using old_base, new_base;
  end loop;
end
$$;
