-- Demo data that gives every screen something to show. Run with psql and
-- -v base_url=<address that serves the media> (the devstack passes its own);
-- the media files come from devstack/media/generate.
--
-- Accounts: the demo student and the support agent sign in (their auth rows
-- come from the devstack, or from the hosted project's dashboard with the
-- same ids); teachers and the other students exist only as profiles.

\set media :base_url '/media'

-- People ----------------------------------------------------------------------

insert into public.users (id, name, email, role, profile_image, phone, address, bio, class_name, streak_count, streak_last_date)
values
  ('a1111111-1111-4111-8111-111111111111', 'Aarav Sharma', :'student_email', 'student', null,
   '9876543210', '14 Lake View Road, Pune 411001', 'Science student who loves physics puzzles.', 'Class 12', 3,
   to_char((now() at time zone 'utc')::date - 1, 'YYYY-MM-DD')),
  ('a2222222-2222-4222-8222-222222222222', 'Kestrova Support', :'admin_email', 'admin', null,
   '9000000000', null, 'The support desk.', null, null, null),
  ('b0000000-0000-4000-8000-000000000001', 'Dr. Rohan Iyer', 'rohan.iyer@kestrova.test', 'teacher',
   :'media' || '/avatar-teacher-1.png', null, null, 'Physicist, twenty years of teaching mechanics and optics.', null, null, null),
  ('b0000000-0000-4000-8000-000000000002', 'Meera Sen', 'meera.sen@kestrova.test', 'teacher',
   :'media' || '/avatar-teacher-2.png', null, null, 'Chemist and author of two organic chemistry workbooks.', null, null, null),
  ('b0000000-0000-4000-8000-000000000003', 'Karthik Nair', 'karthik.nair@kestrova.test', 'teacher',
   :'media' || '/avatar-teacher-3.png', null, null, 'Software engineer who teaches programming on weekends.', null, null, null),
  ('c0000000-0000-4000-8000-000000000001', 'Priya Patel', 'priya.patel@kestrova.test', 'student', null, null, null, null, 'Class 11', 1, null),
  ('c0000000-0000-4000-8000-000000000002', 'Vikram Singh', 'vikram.singh@kestrova.test', 'student', null, null, null, null, 'B.Sc. 1st year', 1, null),
  ('c0000000-0000-4000-8000-000000000003', 'Ananya Rao', 'ananya.rao@kestrova.test', 'student', null, null, null, null, 'Class 12', 1, null)
on conflict (id) do update set
  name = excluded.name, email = excluded.email, role = excluded.role, profile_image = excluded.profile_image,
  phone = excluded.phone, address = excluded.address, bio = excluded.bio, class_name = excluded.class_name,
  streak_count = excluded.streak_count, streak_last_date = excluded.streak_last_date;

insert into public.instructors (id, name, profile_image, bio, signature_url) values
  ('instructor-iyer', 'Dr. Rohan Iyer', :'media' || '/avatar-teacher-1.png',
   'Physicist, twenty years of teaching mechanics and optics.', :'media' || '/signature.png'),
  ('instructor-sen', 'Meera Sen', :'media' || '/avatar-teacher-2.png',
   'Chemist and author of two organic chemistry workbooks.', null),
  ('instructor-nair', 'Karthik Nair', :'media' || '/avatar-teacher-3.png',
   'Software engineer who teaches programming on weekends.', :'media' || '/signature.png');

-- Courses: free and priced, lifetime and limited, open and closed --------------

insert into public.courses (id, title, description, price, thumbnail_url, teacher_id, instructor_id, instructor_name,
                            is_published, is_featured, is_enrollment_closed, expiry_days, video_subject, created_at)
values
  ('course-physics-mechanics', 'Mechanics for Class 12',
   E'<p>Master <strong>Newton''s laws</strong>, work and energy, and rotational motion.</p><ul><li>40 solved problems</li><li>Weekly live doubt sessions</li></ul>',
   499, :'media' || '/thumb-physics.jpg', 'b0000000-0000-4000-8000-000000000001', 'instructor-iyer', null,
   true, true, false, null, 'Physics', now() - interval '2 days'),
  ('course-chemistry-organic', 'Organic Chemistry Essentials',
   'Reaction mechanisms, named reactions and the logic of organic synthesis, step by step.',
   999, :'media' || '/thumb-chemistry.jpg', 'b0000000-0000-4000-8000-000000000002', 'instructor-sen', 'Meera Sen',
   true, true, false, 180, 'Chemistry', now() - interval '5 days'),
  ('course-maths-algebra', 'Algebra Foundations',
   E'# Algebra from the ground up\n\nLinear equations, quadratics and inequalities with plenty of practice.',
   0, :'media' || '/thumb-maths.jpg', 'b0000000-0000-4000-8000-000000000001', 'instructor-iyer', null,
   true, false, false, null, 'Mathematics', now() - interval '30 days'),
  ('course-maths-calculus', 'Calculus for Engineers',
   'Limits, derivatives and integrals with applications in physics and engineering.',
   1499, :'media' || '/thumb-maths.jpg', 'b0000000-0000-4000-8000-000000000001', 'instructor-iyer', 'Dr. R. Iyer',
   true, true, false, 365, 'Mathematics', now() - interval '8 days'),
  ('course-biology-cells', 'Cell Biology Crash Course',
   'A thirty-day tour of the cell: membranes, organelles, division. Free for a month.',
   0, :'media' || '/thumb-biology.jpg', 'b0000000-0000-4000-8000-000000000002', 'instructor-sen', null,
   true, false, false, 30, 'Biology', now() - interval '12 days'),
  ('course-english-grammar', 'English Grammar Intensive',
   'Tenses, voice and reported speech for board examinations. Enrolment for this batch has closed.',
   299, :'media' || '/thumb-english.jpg', 'b0000000-0000-4000-8000-000000000002', null, 'Meera Sen',
   true, false, true, 90, 'English', now() - interval '40 days'),
  ('course-cs-python', 'Python Programming Bootcamp',
   E'Learn Python by building small programs.\n\n- variables and loops\n- functions\n- files and modules',
   799, :'media' || '/thumb-computer.jpg', 'b0000000-0000-4000-8000-000000000003', 'instructor-nair', null,
   true, true, false, null, 'Computer Science', now() - interval '1 day'),
  ('course-cs-web', 'Web Development with HTML and CSS',
   'Build and publish your first web pages. Includes recorded live sessions.',
   1299, :'media' || '/thumb-computer.jpg', 'b0000000-0000-4000-8000-000000000003', 'instructor-nair', 'Karthik Nair',
   true, false, false, 90, 'Computer Science', now() - interval '15 days'),
  ('course-history-india', 'Modern Indian History',
   'From 1857 to independence: movements, leaders and turning points.',
   199, :'media' || '/thumb-history.jpg', 'b0000000-0000-4000-8000-000000000002', null, null,
   true, false, false, null, 'History', now() - interval '20 days'),
  ('course-economics-micro', 'Microeconomics Made Simple',
   'Demand, supply, elasticity and market structures explained with everyday examples.',
   599, :'media' || '/thumb-economics.jpg', 'b0000000-0000-4000-8000-000000000002', null, null,
   true, false, false, 60, 'Economics', now() - interval '60 days'),
  ('course-english-vocabulary', 'Everyday English Vocabulary',
   'Five hundred useful words with examples. Free for everyone.',
   null, :'media' || '/thumb-english.jpg', 'b0000000-0000-4000-8000-000000000002', null, null,
   true, false, false, null, 'English', now() - interval '25 days'),
  ('course-chemistry-basics', 'Chemistry Basics',
   'Atoms, molecules and the periodic table for beginners.',
   0, :'media' || '/thumb-chemistry.jpg', 'b0000000-0000-4000-8000-000000000002', 'instructor-sen', null,
   true, true, false, null, 'Chemistry', now() - interval '3 days'),
  ('course-physics-optics', 'Ray and Wave Optics',
   'Reflection, refraction, interference and diffraction with lab demonstrations.',
   349, :'media' || '/thumb-physics.jpg', 'b0000000-0000-4000-8000-000000000001', 'instructor-iyer', null,
   true, false, false, 120, 'Physics', now() - interval '10 days'),
  ('course-draft-astronomy', 'Astronomy (in preparation)',
   'Not yet published.', 899, :'media' || '/thumb-physics.jpg', 'b0000000-0000-4000-8000-000000000001', null, null,
   false, false, false, null, 'Physics', now() - interval '1 hour');

-- Chapters: demo chapters, chapters with and without lessons, live classes in
-- each state.
insert into public.chapters (id, course_id, title, description, position, video_url, duration, is_demo, is_live,
                             live_starts_at, live_ends_at, live_status)
values
  ('ch-mech-1', 'course-physics-mechanics', 'Introduction to Motion',
   E'## What you will learn\n\n- distance and displacement\n- speed and velocity\n\n> Watch the free preview first.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-mech-2', 'course-physics-mechanics', 'Newton''s Laws', E'The three laws, with **worked examples**.',
   2, :'media' || '/hls/intro.m3u8', 4, false, false, null, null, null),
  ('ch-mech-3', 'course-physics-mechanics', 'Work, Energy and Power', 'Energy conservation in practice.',
   3, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-mech-live', 'course-physics-mechanics', 'Live: Doubt Clearing Session', 'Bring your questions on Newton''s laws.',
   4, :'media' || '/hls/intro.m3u8', 3600, false, true, now() + interval '2 days', null, 'SCHEDULED'),
  ('ch-chem-1', 'course-chemistry-organic', 'Hydrocarbons', 'Alkanes, alkenes and alkynes.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-chem-2', 'course-chemistry-organic', 'Reaction Mechanisms', 'Nucleophiles, electrophiles and arrows.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-chem-3', 'course-chemistry-organic', 'Named Reactions', 'Aldol, Cannizzaro and friends.',
   3, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-alg-1', 'course-maths-algebra', 'Linear Equations', 'Solving equations in one variable.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-alg-2', 'course-maths-algebra', 'Quadratic Equations', 'Factorisation and the formula.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-alg-3', 'course-maths-algebra', 'Inequalities', 'Number lines and intervals.',
   3, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-calc-1', 'course-maths-calculus', 'Limits', 'The idea of approaching a value.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-calc-2', 'course-maths-calculus', 'Derivatives', 'Rates of change.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-bio-1', 'course-biology-cells', 'The Cell Membrane', 'Structure and transport.',
   1, :'media' || '/intro.mp4', 4, false, false, null, null, null),
  ('ch-bio-2', 'course-biology-cells', 'Cell Division', 'Mitosis and meiosis.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-eng-1', 'course-english-grammar', 'Tenses', 'Twelve tenses in one hour.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-py-1', 'course-cs-python', 'Hello, Python', 'Install Python and run your first program.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-py-2', 'course-cs-python', 'Loops and Functions', 'Repeat work and name it.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-py-live', 'course-cs-python', 'Live: Build a Quiz Game', 'We build a quiz game together, live.',
   3, :'media' || '/hls/intro.m3u8', 5400, false, true, now() - interval '10 minutes', null, 'LIVE'),
  ('ch-web-1', 'course-cs-web', 'HTML Structure', 'Elements, attributes and documents.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-web-live', 'course-cs-web', 'Live: Publishing Your Site', 'Recorded session on hosting a static site.',
   2, :'media' || '/lesson.mp4', 3600, false, true, now() - interval '3 days', now() - interval '3 days' + interval '1 hour', 'ENDED'),
  ('ch-hist-1', 'course-history-india', 'The Revolt of 1857', 'Causes and consequences.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-eco-1', 'course-economics-micro', 'Demand and Supply', 'How prices are set.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-eco-2', 'course-economics-micro', 'Elasticity', 'How much demand responds.',
   2, :'media' || '/lesson.mp4', 4, false, false, null, null, null),
  ('ch-voc-1', 'course-english-vocabulary', 'Words for Every Day', 'Fifty words about home and school.',
   1, :'media' || '/intro.mp4', 4, false, false, null, null, null),
  ('ch-cb-1', 'course-chemistry-basics', 'Atoms', 'Protons, neutrons and electrons.',
   1, :'media' || '/intro.mp4', 4, false, false, null, null, null),
  ('ch-opt-1', 'course-physics-optics', 'Reflection', 'Mirrors and images.',
   1, :'media' || '/intro.mp4', 4, true, false, null, null, null),
  ('ch-draft-1', 'course-draft-astronomy', 'The Night Sky', 'Draft.', 1, :'media' || '/intro.mp4', 4, false, false, null, null, null);

insert into public.lessons (id, chapter_id, title, description, video_url, duration, position, is_free) values
  ('ls-mech-1-1', 'ch-mech-1', 'Distance and Displacement', 'Two ways to say how far.', :'media' || '/intro.mp4', 4, 1, true),
  ('ls-mech-1-2', 'ch-mech-1', 'Speed and Velocity', E'Why **direction** matters.', :'media' || '/lesson.mp4', 4, 2, false),
  ('ls-mech-2-1', 'ch-mech-2', 'The First Law', 'Inertia.', :'media' || '/lesson.mp4', 4, 1, false),
  ('ls-mech-2-2', 'ch-mech-2', 'The Second Law', 'F = ma.', :'media' || '/hls/intro.m3u8', 4, 2, false),
  ('ls-mech-2-3', 'ch-mech-2', 'The Third Law', 'Action and reaction.', :'media' || '/lesson.mp4', 4, 3, false),
  ('ls-chem-1-1', 'ch-chem-1', 'Naming Alkanes', 'IUPAC names.', :'media' || '/intro.mp4', 4, 1, true),
  ('ls-py-1-1', 'ch-py-1', 'Installing Python', 'On Windows and Linux.', :'media' || '/intro.mp4', 4, 1, true),
  ('ls-py-2-1', 'ch-py-2', 'for and while', 'Two kinds of loop.', :'media' || '/lesson.mp4', 4, 1, false);

insert into public.attachments (id, chapter_id, title, name, file_url, file_type) values
  ('at-mech-notes', 'ch-mech-1', 'Chapter Notes', 'notes.pdf', :'media' || '/notes.pdf', 'pdf'),
  ('at-mech-sheet', 'ch-mech-1', 'Practice Worksheet', 'worksheet.odt', :'media' || '/worksheet.odt', 'odt'),
  ('at-mech-video', 'ch-mech-2', 'Demonstration Video', 'lesson.mp4', :'media' || '/lesson.mp4', 'video/mp4'),
  ('at-alg-notes', 'ch-alg-1', 'Formula Sheet', 'notes.pdf', :'media' || '/notes.pdf', 'application/pdf');

-- Offers: active, expired, inactive, course-bound, without code, and one that
-- makes a course free.
insert into public.offers (id, code, title, description, discount_percentage, expiry_date, is_active, image_url, course_id, created_at)
values
  ('offer-welcome', 'WELCOME10', 'Welcome Offer', '10% off any course for new students.', 10,
   now() + interval '60 days', true, :'media' || '/offer-welcome.jpg', null, now() - interval '1 day'),
  ('offer-physics', 'PHYSICS25', 'Physics Week', '25% off Mechanics for Class 12.', 25,
   now() + interval '14 days', true, :'media' || '/offer-festive.jpg', 'course-physics-mechanics', now() - interval '2 days'),
  ('offer-calculus-free', 'CALCFREE', 'Scholarship', 'A full scholarship for Calculus for Engineers.', 100,
   now() + interval '30 days', true, null, 'course-maths-calculus', now() - interval '3 days'),
  ('offer-festive', 'FESTIVE15', 'Festive Sale', null, 15,
   now() + interval '7 days', true, :'media' || '/offer-festive.jpg', null, now() - interval '4 days'),
  ('offer-monsoon', null, 'Monsoon Sale', 'Prices already reduced, no code needed.', 5,
   now() + interval '20 days', true, null, null, now() - interval '5 days'),
  ('offer-expired', 'SUMMER20', 'Summer Sale', '20% off, now over.', 20,
   now() - interval '10 days', true, null, null, now() - interval '40 days'),
  ('offer-inactive', 'OLD15', 'Old Offer', 'Withdrawn.', 15,
   now() + interval '10 days', false, null, null, now() - interval '50 days');

-- Purchases of the demo student: paid, free, limited, expired, failed, pending
-- and one given by staff. Other students make the counts and reviews real.
insert into public.purchases (user_id, course_id, amount, status, provider, payment_method, provider_payment_id,
                              coupon_code, expiry_date, subscription_status, created_at)
values
  ('a1111111-1111-4111-8111-111111111111', 'course-maths-algebra', 0, 'success', null, 'free', null,
   null, null, null, now() - interval '25 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-physics-mechanics', 508.98, 'success', 'razorpay', 'upi',
   'pay_DemoMech0001', null, null, 'active', now() - interval '20 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-chemistry-organic', 866.13, 'success', 'razorpay', 'card',
   'pay_DemoChem0001', 'FESTIVE15', now() + interval '120 days', 'active', now() - interval '60 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-economics-micro', 610.98, 'success', 'razorpay', 'netbanking',
   'pay_DemoEcon0001', null, now() - interval '5 days', 'expired', now() - interval '65 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-cs-python', 0, 'success', 'manual_assignment', null,
   null, null, null, 'active', now() - interval '6 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-cs-web', 1324.98, 'failed', 'razorpay', 'card',
   'pay_DemoWebFail1', null, null, null, now() - interval '4 days'),
  ('a1111111-1111-4111-8111-111111111111', 'course-history-india', 202.98, 'pending', 'razorpay', null,
   null, null, null, null, now() - interval '2 hours'),
  ('c0000000-0000-4000-8000-000000000001', 'course-physics-mechanics', 508.98, 'success', 'razorpay', 'upi',
   'pay_DemoPriya001', null, null, 'active', now() - interval '15 days'),
  ('c0000000-0000-4000-8000-000000000002', 'course-physics-mechanics', 381.74, 'success', 'razorpay', 'card',
   'pay_DemoVikr001', 'PHYSICS25', null, 'active', now() - interval '10 days'),
  ('c0000000-0000-4000-8000-000000000002', 'course-cs-python', 814.98, 'success', 'razorpay', 'upi',
   'pay_DemoVikr002', null, null, 'active', now() - interval '9 days'),
  ('c0000000-0000-4000-8000-000000000003', 'course-chemistry-organic', 1018.98, 'success', 'razorpay', 'card',
   'pay_DemoAnan001', null, now() + interval '150 days', 'active', now() - interval '30 days'),
  ('c0000000-0000-4000-8000-000000000003', 'course-maths-algebra', 0, 'success', null, 'free', null,
   null, null, null, now() - interval '28 days');

insert into public.course_reviews (course_id, user_id, rating, comment, created_at) values
  ('course-physics-mechanics', 'a1111111-1111-4111-8111-111111111111', 5,
   'Clear explanations and great problems.', now() - interval '12 days'),
  ('course-physics-mechanics', 'c0000000-0000-4000-8000-000000000001', 4,
   'Very good, the live sessions help a lot.', now() - interval '9 days'),
  ('course-physics-mechanics', 'c0000000-0000-4000-8000-000000000002', 4,
   'Good value with the coupon.', now() - interval '5 days'),
  ('course-chemistry-organic', 'c0000000-0000-4000-8000-000000000003', 5,
   'Finally understood mechanisms!', now() - interval '20 days'),
  ('course-cs-python', 'c0000000-0000-4000-8000-000000000002', 3,
   'Good start, wish it were longer.', now() - interval '3 days'),
  ('course-maths-algebra', 'c0000000-0000-4000-8000-000000000003', 5,
   'Perfect revision course.', now() - interval '21 days');

-- Progress: Algebra complete (which issues its certificate), Mechanics half
-- way, a little Chemistry; spread over the last week for the activity chart.
insert into public.chapter_progress (user_id, course_id, chapter_id, is_completed, updated_at, watch_time_seconds, last_position_seconds)
values
  ('a1111111-1111-4111-8111-111111111111', 'course-maths-algebra', 'ch-alg-1', true, now() - interval '6 days', 1800, 4),
  ('a1111111-1111-4111-8111-111111111111', 'course-maths-algebra', 'ch-alg-2', true, now() - interval '5 days', 2400, 4),
  ('a1111111-1111-4111-8111-111111111111', 'course-maths-algebra', 'ch-alg-3', true, now() - interval '4 days', 2100, 4),
  ('a1111111-1111-4111-8111-111111111111', 'course-physics-mechanics', 'ch-mech-1', true, now() - interval '2 days', 3000, 4),
  ('a1111111-1111-4111-8111-111111111111', 'course-physics-mechanics', 'ch-mech-2', true, now() - interval '1 day', 2700, 4),
  ('a1111111-1111-4111-8111-111111111111', 'course-physics-mechanics', 'ch-mech-3', false, now() - interval '3 hours', 900, 2),
  ('a1111111-1111-4111-8111-111111111111', 'course-chemistry-organic', 'ch-chem-1', true, now() - interval '30 minutes', 1200, 4),
  ('c0000000-0000-4000-8000-000000000003', 'course-maths-algebra', 'ch-alg-1', true, now() - interval '20 days', 1500, 4);

-- Support: the demo student's open and closed tickets, another student's
-- ticket for the agent's list.
insert into public.chats (id, user_id, status, created_at) values
  ('5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01', 'a1111111-1111-4111-8111-111111111111', 'open', now() - interval '2 days'),
  ('5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d02', 'a1111111-1111-4111-8111-111111111111', 'closed', now() - interval '20 days'),
  ('5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d03', 'c0000000-0000-4000-8000-000000000001', 'open', now() - interval '1 day');

insert into public.messages (id, chat_id, sender_id, message, reply_to_id, created_at) values
  ('9b0d1e2f-0000-4000-8000-000000000001', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01', 'a1111111-1111-4111-8111-111111111111',
   'Hello, the video in Newton''s Laws stops after a few seconds.', null, now() - interval '2 days'),
  ('9b0d1e2f-0000-4000-8000-000000000002', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01', 'a2222222-2222-4222-8222-222222222222',
   'Sorry about that! Could you try again now? See https://kestrova.test/help for tips.',
   '9b0d1e2f-0000-4000-8000-000000000001', now() - interval '2 days' + interval '15 minutes'),
  ('9b0d1e2f-0000-4000-8000-000000000003', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01', 'a1111111-1111-4111-8111-111111111111',
   'It works now, thank you.', '9b0d1e2f-0000-4000-8000-000000000002', now() - interval '1 day'),
  ('9b0d1e2f-0000-4000-8000-000000000004', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d02', 'a1111111-1111-4111-8111-111111111111',
   'How do I download my certificate?', null, now() - interval '20 days'),
  ('9b0d1e2f-0000-4000-8000-000000000005', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d02', 'a2222222-2222-4222-8222-222222222222',
   'Open Certificates in the sidebar and press Download.', null, now() - interval '20 days' + interval '1 hour'),
  ('9b0d1e2f-0000-4000-8000-000000000006', '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d03', 'c0000000-0000-4000-8000-000000000001',
   'Can I change the e-mail address of my account?', null, now() - interval '1 day');

-- Notifications of every kind, some for everybody, some for one student or
-- one course (Biology is a course the demo student does not take).
insert into public.notifications (id, title, message, type, user_id, course_id, chapter_id, offer_id, chat_id, image_url, is_live, created_at)
values
  ('nt-general', 'Welcome to Kestrova', 'New courses arrive every week. Happy learning!', 'general',
   null, null, null, null, null, null, false, now() - interval '10 days'),
  ('nt-untyped', 'Exam season tips', 'Short breaks every hour help you remember more.', null,
   null, null, null, null, null, null, false, now() - interval '9 days'),
  ('nt-offer', 'Welcome Offer', 'Use WELCOME10 for 10% off any course.', 'offer',
   null, null, null, 'offer-welcome', null, :'media' || '/offer-welcome.jpg', false, now() - interval '8 days'),
  ('nt-system', 'App update', 'Version 1.5.0 brings certificates as PDF files.', 'system',
   null, null, null, null, null, null, false, now() - interval '7 days'),
  ('nt-user', 'Profile reminder', 'Add a profile picture so teachers recognise you.', 'user',
   'a1111111-1111-4111-8111-111111111111', null, null, null, null, null, false, now() - interval '6 days'),
  ('nt-course-update', 'New chapter in Mechanics', 'Work, Energy and Power is now available.', 'course_update',
   null, 'course-physics-mechanics', 'ch-mech-3', null, null, null, false, now() - interval '5 days'),
  ('nt-course-other', 'New chapter in Cell Biology', 'Cell Division is now available.', 'course_update',
   null, 'course-biology-cells', 'ch-bio-2', null, null, null, false, now() - interval '5 days'),
  ('nt-system-course', 'Schedule change', 'Cell Biology sessions move to Saturdays.', 'system',
   null, 'course-biology-cells', null, null, null, null, false, now() - interval '4 days'),
  ('nt-live', 'Live now: Build a Quiz Game', 'Join the live class in Python Programming Bootcamp.', 'live_class',
   null, 'course-cs-python', 'ch-py-live', null, null, null, true, now() - interval '10 minutes'),
  ('nt-live-scheduled', 'Live class on Thursday', 'Doubt clearing session for Mechanics.', 'course_update',
   null, 'course-physics-mechanics', 'ch-mech-live', null, null, null, true, now() - interval '3 hours'),
  ('nt-chat-reply', 'Support Reply', 'Sorry about that! Could you try again now?', 'chat_reply',
   'a1111111-1111-4111-8111-111111111111', null, null, null, '5a1e0c2d-7b3f-4c11-9d2e-0f1a2b3c4d01', null, false,
   now() - interval '2 days' + interval '15 minutes'),
  ('nt-success', 'Payment received', 'Your purchase of Mechanics for Class 12 is confirmed.', 'success',
   'a1111111-1111-4111-8111-111111111111', 'course-physics-mechanics', null, null, null, null, false, now() - interval '20 days'),
  ('nt-other-student', 'Your ticket', 'We have answered your question.', 'user',
   'c0000000-0000-4000-8000-000000000001', null, null, null, null, null, false, now() - interval '1 day');

insert into public.notification_reads (user_id, notification_id) values
  ('a1111111-1111-4111-8111-111111111111', 'nt-general'),
  ('a1111111-1111-4111-8111-111111111111', 'nt-success');
