-- Seeded addresses name the devstack server (:old_base); when a later start
-- puts it on another port (:new_base) they follow it.
update public.users set profile_image = :'new_base' || substr(profile_image, length(:'old_base') + 1)
  where starts_with(profile_image, :'old_base');
update public.instructors set profile_image = :'new_base' || substr(profile_image, length(:'old_base') + 1)
  where starts_with(profile_image, :'old_base');
update public.instructors set signature_url = :'new_base' || substr(signature_url, length(:'old_base') + 1)
  where starts_with(signature_url, :'old_base');
update public.courses set thumbnail_url = :'new_base' || substr(thumbnail_url, length(:'old_base') + 1)
  where starts_with(thumbnail_url, :'old_base');
update public.chapters set video_url = :'new_base' || substr(video_url, length(:'old_base') + 1)
  where starts_with(video_url, :'old_base');
update public.lessons set video_url = :'new_base' || substr(video_url, length(:'old_base') + 1)
  where starts_with(video_url, :'old_base');
update public.attachments set file_url = :'new_base' || substr(file_url, length(:'old_base') + 1)
  where starts_with(file_url, :'old_base');
update public.offers set image_url = :'new_base' || substr(image_url, length(:'old_base') + 1)
  where starts_with(image_url, :'old_base');
update public.notifications set image_url = :'new_base' || substr(image_url, length(:'old_base') + 1)
  where starts_with(image_url, :'old_base');
